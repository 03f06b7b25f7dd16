import { describe, expect, it } from "vitest";
import {
  creditsLeft,
  limitLines,
  peopleByUse,
  percentUsed,
  topUse,
  usageFootText,
  usageOfText,
  usageSubtitle,
  viewerAlone,
} from "./usageFigures";

describe("usage figures", () => {
  it.each([
    // allowance, used, percent, left, of-text, foot (cap 0)
    [1000, 950, 95, 50, "of 1,000 credits used", "50 left, 95% used."],
    [1000, 1200, 100, 0, "of 1,000 credits used", "0 left, 100% used."],
    [1000, 4.5, 0, 995.5, "of 1,000 credits used", "995.5 left, 0% used."],
    [200, 1, 1, 199, "of 200 credits used", "199 left, 1% used."],
    [1000, 5, 1, 995, "of 1,000 credits used", "995 left, 1% used."],
    [0, 0, 0, 0, "of 0 credits used", "0 left, 0% used."],
    [null, 2345.5, 0, 0, "credits used", "No monthly limit is set."],
  ])("allowance %s, used %s: %s%%, %s left", (allowance, used, percent, left, ofText, foot) => {
    const report = { allowance, credits_used: used, per_person_cap: 0 };
    expect(percentUsed(report)).toBe(percent);
    expect(creditsLeft(report)).toBe(left);
    expect(usageOfText(allowance)).toBe(ofText);
    expect(usageFootText(report)).toBe(foot);
  });

  it.each([
    [150, "50 left, 95% used. Each person can use up to 150."],
    [12345, "50 left, 95% used. Each person can use up to 12,345."],
    [0, "50 left, 95% used."],
    [null, "50 left, 95% used."],
  ])("a cap of %s in the foot line", (cap, foot) => {
    expect(usageFootText({ allowance: 1000, credits_used: 950, per_person_cap: cap })).toBe(foot);
  });

  it("orders people by use, keeping the service's order for equal use, and bars against at least 1", () => {
    const people = [
      { user_id: 1, display_name: "A", credits_used: 5 },
      { user_id: 2, display_name: "B", credits_used: 9 },
      { user_id: null, display_name: "Schedules", credits_used: 5 },
    ];
    expect(peopleByUse(people).map((p) => p.display_name)).toEqual(["B", "A", "Schedules"]);
    expect(topUse(people)).toBe(9);
    expect(topUse([{ user_id: 1, display_name: "A", credits_used: 0 }])).toBe(1);
    expect(topUse([])).toBe(1);
  });

  it.each([
    [[{ user_id: 11, display_name: "Ada", credits_used: 3 }], 11, true],
    [[{ user_id: "11", display_name: "Ada", credits_used: 3 }], 11, true],
    [[{ user_id: 12, display_name: "Ben", credits_used: 3 }], 11, false],
    [[{ user_id: null, display_name: "Schedules", credits_used: 3 }], 11, false],
    [
      [
        { user_id: 11, display_name: "Ada", credits_used: 3 },
        { user_id: 12, display_name: "Ben", credits_used: 3 },
      ],
      11,
      false,
    ],
  ])("viewer alone in %j: %s", (people, viewer, alone) => {
    expect(viewerAlone(people, viewer)).toBe(alone);
  });

  it.each([
    [
      { per_person_cap: 150, workspace_cap: 5000, connect_admin_only: true },
      [
        "You can use up to 150 credits a month.",
        "This workspace is capped at 5,000 credits a month.",
        "Only admins can connect apps here.",
      ],
    ],
    [{ per_person_cap: 0, workspace_cap: null, connect_admin_only: false }, ["You can use up to 0 credits a month."]],
    [{ per_person_cap: null, workspace_cap: null, connect_admin_only: false }, []],
  ])("limit lines of %j", (limits, lines) => {
    expect(limitLines(limits)).toEqual(lines);
  });

  it("names a calendar month by its first and last day, and the reset in the viewer's time", () => {
    const sub = usageSubtitle({ period_start: "2026-03-01T00:00:00Z", period_end: "2026-04-01T00:00:00Z" });
    expect(sub).toMatch(
      /^This period runs Mar 1 to Mar 31 and resets [A-Z][a-z]{2} \d{1,2} at \d{1,2}:\d{2}\s?[AP]M your time\.$/,
    );
  });
});
