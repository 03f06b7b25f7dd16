import { describe, expect, it } from "vitest";
import { message } from "../../data/testFixtures";
import type { Message } from "../../data/types";
import { groupTimeline, hoverTime } from "./groupTimeline";

const BEN = { id: 12, display_name: "Ben Ortiz" };
const ADA = { id: 11, display_name: "Ada Park" };
// Local clock times, so day boundaries are those of the machine running the test.
const at = (h: number, m: number, s = 0, day = 2) => new Date(2026, 2, day, h, m, s).toISOString();

const pair = (first: Partial<Message>, second: Partial<Message>) =>
  groupTimeline([message(1, { author: BEN, ...first }), message(2, { author: BEN, ...second })]);

describe("groupTimeline", () => {
  it.each([
    ["4:59 apart", { created_at: at(10, 0) }, { created_at: at(10, 4, 59) }, true],
    ["exactly 5 minutes apart", { created_at: at(10, 0) }, { created_at: at(10, 5) }, false],
    [
      "one run, 20 minutes apart",
      { created_at: at(10, 0), run_id: "r1" },
      { created_at: at(10, 20), run_id: "r1" },
      true,
    ],
    [
      "runs differ, 20 minutes apart",
      { created_at: at(10, 0), run_id: "r1" },
      { created_at: at(10, 20), run_id: "r2" },
      false,
    ],
    ["no run on either, 20 minutes apart", { created_at: at(10, 0) }, { created_at: at(10, 20) }, false],
    ["the first has replies", { created_at: at(10, 0), reply_count: 2 }, { created_at: at(10, 1) }, false],
    ["other authors", { created_at: at(10, 0) }, { created_at: at(10, 1), author: ADA }, false],
    ["both Vek's", { created_at: at(10, 0), author: null }, { created_at: at(10, 1), author: null }, true],
    ["Vek then a person", { created_at: at(10, 0), author: null }, { created_at: at(10, 1) }, false],
    [
      "across local midnight in one run",
      { created_at: at(23, 59), run_id: "r" },
      { created_at: at(0, 1, 0, 3), run_id: "r" },
      false,
    ],
  ])("%s: continued %s", (_label, first, second, continued) => {
    const rows = pair(first, second);
    expect(rows[1].continued).toBe(continued);
    expect(rows[0].continued).toBe(false);
  });

  it("marks the first row and every first row of a local day as a new day", () => {
    const rows = groupTimeline([
      message(1, { created_at: at(9, 0) }),
      message(2, { created_at: at(23, 59) }),
      message(3, { created_at: at(0, 0, 0, 3) }),
      message(4, { created_at: at(8, 0, 0, 3) }),
    ]);
    expect(rows.map((r) => r.newDay)).toEqual([true, false, true, false]);
    expect(groupTimeline([])).toEqual([]);
  });

  it("hover time drops the AM/PM marker and leaves a 24-hour time alone", () => {
    expect(hoverTime("10:04 AM")).toBe("10:04");
    expect(hoverTime("10:04\u202fpm")).toBe("10:04");
    expect(hoverTime("22:04")).toBe("22:04");
  });
});
