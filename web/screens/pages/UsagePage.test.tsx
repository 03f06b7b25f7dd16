import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { UsageReport } from "../../data/types";
import * as fixtures from "./fixtures";
import { held, ok, renderPage } from "./testKit";
import { UsagePage } from "./UsagePage";

async function showReport(change: Partial<UsageReport> = {}) {
  renderPage(<UsagePage />, { "GET usage": ok({ ...fixtures.usage, ...change }) });
  await screen.findByText("A credit is a unit of Vek's work. Every answer ends with a receipt that says what it cost.");
}
const text = (selector: string) => document.querySelector(selector)?.textContent;
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);

describe("Usage page", () => {
  it("shows only its title until the report arrives", async () => {
    renderPage(<UsagePage />, { "GET usage": held().promise });
    expect(await screen.findByRole("heading", { name: "Usage" })).toBeInTheDocument();
    expect(document.querySelector(".page-sub")).toBeNull();
    expect(text(".page-body")).toBe("");
  });

  it("lays out the period's card with a high meter", async () => {
    await showReport();
    expect(text(".page-sub")).toMatch(/^This period runs Mar 1 to Mar 31 and resets .+ your time\.$/);
    expect(text(".usage-big")).toBe("950");
    expect(text(".usage-of")).toBe("of 1,000 credits used");
    const meter = screen.getByRole("meter", { name: "Credits used this period" });
    expect(meter).toHaveClass("meter", "is-high");
    expect([
      meter.getAttribute("aria-valuemin"),
      meter.getAttribute("aria-valuemax"),
      meter.getAttribute("aria-valuenow"),
    ]).toEqual(["0", "1000", "950"]);
    expect((meter.firstElementChild as HTMLElement).style.width).toBe("95%");
    expect(text(".usage-foot")).toBe("50 left, 95% used. Each person can use up to 400.");
  });

  it.each([
    [{ credits_used: 894 }, false],
    [{ credits_used: 895 }, true],
    [{ credits_used: 900 }, true],
  ])("the meter at %j is high: %s", async (change, high) => {
    await showReport(change);
    expect(screen.getByRole("meter").classList.contains("is-high")).toBe(high);
  });

  it("has no meter without an allowance", async () => {
    await showReport({ allowance: null, credits_used: 2345.5, per_person_cap: null });
    expect(text(".usage-big")).toBe("2,345.5");
    expect(text(".usage-of")).toBe("credits used");
    expect(screen.queryByRole("meter")).toBeNull();
    expect(text(".usage-foot")).toBe("No monthly limit is set.");
  });

  it("lists people by use with their bars, the viewer marked and no cap on unattended work", async () => {
    await showReport();
    expect(texts(".section-title")).toEqual(["Your limits", "Models you can use", "By person"]);
    const rows = [...document.querySelectorAll(".row-usage")];
    expect(
      rows.map((r) => [r.querySelector(".row-title")?.textContent, r.querySelector(".row-num")?.textContent]),
    ).toEqual([
      ["Ada Park (you)", "600 / 400"],
      ["Ben Ortiz", "300 / 400"],
      ["Schedules", "50"],
    ]);
    expect(rows.map((r) => (r.querySelector(".mini-meter > span") as HTMLElement).style.width)).toEqual([
      "100%",
      "50%",
      expect.stringMatching(/^8\.33/),
    ]);
    expect(rows.every((r) => r.querySelector(".mini-meter")?.getAttribute("aria-hidden") === "true")).toBe(true);
  });

  it("has no By person heading when the viewer is alone, but still lists the viewer", async () => {
    await showReport({ people: [{ user_id: 11, display_name: "Ada Park", credits_used: 0 }] });
    expect(texts(".section-title")).not.toContain("By person");
    expect(texts(".row-usage .row-title")).toEqual(["Ada Park (you)"]);
    expect((document.querySelector(".mini-meter > span") as HTMLElement).style.width).toBe("0%");
  });

  it("lists the viewer's limits and models, labelled by their headings", async () => {
    await showReport();
    expect(screen.getByRole("list", { name: "Your limits" }).textContent).toBe(
      "You can use up to 400 credits a month.Only admins can connect apps here.",
    );
    expect(texts("[aria-labelledby='usage-models'] .row-title")).toEqual([
      "vek-standard, 1x (default)",
      "vek-deep, 2.5x",
    ]);
    expect(screen.queryByText("Vek picks the best model for each job.")).toBeNull();
  });

  it.each([
    [
      { limits: { per_person_cap: null, workspace_cap: null, connect_admin_only: false } },
      "No limits are set for you.",
      null,
    ],
    [{ models: [] }, null, "No models are available to you right now. An admin can change that."],
    [
      { models: [{ id: "vek-deep", credit_multiplier: null, default: false }] },
      null,
      "Vek picks the best model for each job.",
    ],
  ])("with %j", async (change, limitsLine, modelsNote) => {
    await showReport(change as Partial<UsageReport>);
    if (limitsLine) expect(screen.getByRole("list", { name: "Your limits" }).textContent).toBe(limitsLine);
    if (modelsNote) expect(screen.getByText(modelsNote)).toHaveClass("page-note");
  });

  it("leaves out the limits and models sections when the report has none", async () => {
    await showReport({ limits: null, models: null });
    expect(texts(".section-title")).toEqual(["By person"]);
  });
});
