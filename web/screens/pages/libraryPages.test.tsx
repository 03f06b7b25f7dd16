// The Pages, Schedules and Activity pages: their rows and their actions.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openInBrowser } from "../../desktop/bridge";
import { ActivityPage } from "./ActivityPage";
import * as fixtures from "./fixtures";
import { pageByline } from "./pageByline";
import { PagesPage } from "./PagesPage";
import { SchedulesPage } from "./SchedulesPage";
import { done, failure, held, MEMBER, ok, renderPage } from "./testKit";

vi.mock("../../desktop/bridge", async (original) => ({
  ...(await original<typeof import("../../desktop/bridge")>()),
  openInBrowser: vi.fn(async () => {}),
}));

afterEach(() => {
  vi.mocked(openInBrowser).mockReset();
});

const rowOf = (text: string) => screen.getByText(text).closest("li") as HTMLElement;

describe("pageByline", () => {
  it.each([
    [
      "2026-03-01T10:00:00Z",
      "Ada Park",
      "Monday metrics",
      /^Updated Mar 1, by Ada Park, kept fresh by Monday metrics$/,
    ],
    [null, null, "Monday metrics", /^kept fresh by Monday metrics$/],
    ["2026-03-01T10:00:00Z", "", null, /^Updated Mar 1$/],
    [null, "Ada Park", "", /^by Ada Park$/],
    [null, null, null, /^$/],
  ])("%s, %s, %s", (published, owner, schedule, line) => {
    expect(pageByline(published, owner, schedule)).toMatch(line);
  });
});

describe("Pages page", () => {
  it("opens a page in the browser, busy only on that row", async () => {
    const answer = held();
    renderPage(<PagesPage />, {
      "GET pages": ok(fixtures.pages),
      "POST pages/weekly%20metrics/open": answer.promise,
    });
    fireEvent.click(await screen.findByRole("button", { name: "Open Weekly metrics" }));
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "Open Weekly metrics" })).toHaveAttribute("aria-busy", "true"),
    );
    expect(screen.getByRole("button", { name: "Open Launch recap" })).not.toHaveAttribute("aria-busy");
    answer.release(ok({ url: "https://pages.test/weekly" }));
    await waitFor(() => expect(openInBrowser).toHaveBeenCalledWith("https://pages.test/weekly"));
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "Open Weekly metrics" })).not.toHaveAttribute("aria-busy"),
    );
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["the service fails", failure(404), null, "That could not be found. It may have been removed."],
    [
      "the opener fails",
      ok({ url: "https://pages.test/x" }),
      new Error("No application handles this link."),
      "No application handles this link.",
    ],
    [
      "the link is not one the browser opens",
      ok({ url: "file:///etc/passwd" }),
      null,
      "That link did not open. Try again.",
    ],
  ])("shows the error under the list when %s", async (_label, answer, openerError, text) => {
    if (openerError) vi.mocked(openInBrowser).mockRejectedValueOnce(openerError);
    renderPage(<PagesPage />, { "GET pages": ok(fixtures.pages), "POST pages/launch-recap/open": answer });
    fireEvent.click(await screen.findByRole("button", { name: "Open Launch recap" }));
    const error = await screen.findByRole("alert");
    expect(error).toHaveTextContent(text);
    expect(error).toHaveClass("field-error");
    expect(error.previousElementSibling).toHaveClass("rows");
  });
});

describe("Schedules page", () => {
  it.each([
    [
      "an admin",
      undefined,
      "Every schedule in this workspace.",
      ["Every Monday at 9:00, posts the metrics, yours", "Every weekday at 17:00, set up by Chloe Reyes"],
    ],
    [
      "a member",
      MEMBER,
      "Schedules you set up with Vek.",
      ["Every Monday at 9:00, posts the metrics", "Every weekday at 17:00"],
    ],
  ])("for %s", async (_label, user, sub, lines) => {
    renderPage(<SchedulesPage />, { "GET schedules": ok(fixtures.schedules) }, user);
    await screen.findByText("Monday metrics");
    expect(document.querySelector(".page-sub")?.textContent).toBe(sub);
    expect([...document.querySelectorAll(".row-sub")].map((s) => s.textContent)).toEqual(lines);
    expect([...document.querySelectorAll(".role-tag")].map((t) => [t.className, t.textContent])).toEqual([
      ["role-tag status-running", "On"],
      ["role-tag status-paused", "Paused"],
    ]);
  });

  it("pauses a schedule, busy until the refetched list shows it paused", async () => {
    const { sent, answers } = renderPage(<SchedulesPage />, {
      "GET schedules": ok(fixtures.schedules),
      "PATCH schedules/sc-1": done,
    });
    const refetched = held();
    answers["GET schedules"] = refetched.promise;
    fireEvent.click(await screen.findByRole("button", { name: "Pause Monday metrics" }));
    await waitFor(() => expect(sent.some((r) => r.method === "PATCH")).toBe(true));
    expect(sent.find((r) => r.method === "PATCH")?.body).toEqual({ enabled: false });
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "Pause Monday metrics" })).toHaveAttribute("aria-busy", "true"),
    );
    refetched.release(ok([{ ...fixtures.schedules[0], enabled: false }, fixtures.schedules[1]]));
    const resume = await screen.findByRole("button", { name: "Resume Monday metrics" });
    expect(resume).not.toHaveAttribute("aria-busy");
    expect(rowOf("Monday metrics").querySelector(".role-tag")?.textContent).toBe("Paused");
  });

  it("resumes a paused schedule", async () => {
    const { sent } = renderPage(<SchedulesPage />, {
      "GET schedules": ok(fixtures.schedules),
      "PATCH schedules/sc-2": done,
    });
    fireEvent.click(await screen.findByRole("button", { name: "Resume Support digest" }));
    await waitFor(() => expect(sent.find((r) => r.method === "PATCH")?.body).toEqual({ enabled: true }));
  });

  it("shows the sentence of a failed toggle over that of a failed deletion", async () => {
    const { answers } = renderPage(<SchedulesPage />, {
      "GET schedules": ok(fixtures.schedules),
      "PATCH schedules/sc-2": failure(403, {
        error: "not_yours",
        message: "Only its owner or an admin can change this schedule.",
      }),
      "DELETE schedules/sc-1": failure(500),
    });
    const deleteButton = () => within(rowOf("Monday metrics")).getByRole("button", { name: "Delete" });
    fireEvent.click(await screen.findByRole("button", { name: "Delete Monday metrics" }));
    fireEvent.click(deleteButton());
    expect(await screen.findByRole("alert")).toHaveTextContent("Vek's server had a problem. Try again in a moment.");
    expect(within(rowOf("Monday metrics")).getByRole("button", { name: "Keep" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Resume Support digest" }));
    await waitFor(() =>
      expect(screen.getByRole("alert")).toHaveTextContent("Only its owner or an admin can change this schedule."),
    );

    // A deletion that fails after it leaves the toggle's sentence standing.
    const deletion = held();
    answers["DELETE schedules/sc-1"] = deletion.promise;
    fireEvent.click(deleteButton());
    await waitFor(() => expect(deleteButton()).toHaveAttribute("aria-busy", "true"));
    deletion.release(failure(500));
    await waitFor(() => expect(deleteButton()).not.toHaveAttribute("aria-busy"));
    expect(screen.getByRole("alert")).toHaveTextContent("Only its owner or an admin can change this schedule.");
  });
});

describe("Activity page", () => {
  it("writes when and for whom, and marks a failure", async () => {
    renderPage(<ActivityPage />, { "GET activity": ok(fixtures.activity) });
    await screen.findByText("Opened an issue");
    expect(document.querySelector(".page-sub")?.textContent).toBe("The latest things Vek did in this workspace.");
    expect(
      [...document.querySelectorAll(".row")].map((r) => [
        r.querySelector(".row-sub")?.textContent,
        r.querySelector(".role-tag")?.className,
      ]),
    ).toEqual([
      [expect.stringMatching(/^Mar 1, for Monday metrics$/), "role-tag"],
      [expect.stringMatching(/^Mar 2$/), "role-tag status-failed"],
    ]);
  });
});
