import { screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import { describe, expect, it } from "vitest";
import { ActivityPage } from "./ActivityPage";
import { ConnectionsPage } from "./ConnectionsPage";
import * as fixtures from "./fixtures";
import { PagesPage } from "./PagesPage";
import { SchedulesPage } from "./SchedulesPage";
import { TeamPage } from "./TeamPage";
import { failure, held, MEMBER, ok, renderPage } from "./testKit";
import { UsagePage } from "./UsagePage";

const CLOSING_NOTE =
  "Vek can reach thousands more apps when you ask for them. He will send a Connect card in the conversation when he needs one.";

interface PageCase {
  name: string;
  page: () => ReactElement;
  path: string;
  list: unknown;
  /** The first text a loaded list shows. */
  listed: string;
  /** The empty list's note, if the page has one. */
  empty?: string;
  /** What the body still holds while the list loads or after it failed. */
  always?: string;
}

const CASES: PageCase[] = [
  {
    name: "Pages",
    page: () => <PagesPage />,
    path: "pages",
    list: fixtures.pages,
    listed: "Launch recap",
    empty: "No pages yet. Ask Vek to build one and it shows up here.",
  },
  {
    name: "Schedules",
    page: () => <SchedulesPage />,
    path: "schedules",
    list: fixtures.schedules,
    listed: "Monday metrics",
    empty: "No schedules yet. Ask Vek to do something every morning and it shows up here.",
  },
  {
    name: "Activity",
    page: () => <ActivityPage />,
    path: "activity",
    list: fixtures.activity,
    listed: "Posted the weekly metrics page",
    empty: "Nothing recorded yet.",
  },
  {
    name: "Connections",
    page: () => <ConnectionsPage />,
    path: "connections",
    list: fixtures.connections,
    listed: "Google Calendar",
    always: CLOSING_NOTE,
  },
  { name: "Usage", page: () => <UsagePage />, path: "usage", list: fixtures.usage, listed: "Your limits" },
];

const body = () => document.querySelector(".page-body") as HTMLElement;

describe.each(CASES)("$name page", ({ page, path, list, listed, empty, always }) => {
  it("shows nothing but the skeleton or its fixed note while the list loads", async () => {
    const answer = held();
    renderPage(page(), { [`GET ${path}`]: answer.promise });
    await waitFor(() => expect(document.querySelector(".page-body")).not.toBeNull());
    const shown = body().textContent ?? "";
    expect(shown).toBe(always ?? "");
    answer.release(ok(list));
    await screen.findAllByText(listed, { exact: false });
  });

  it("shows only its fixed parts after a failed load", async () => {
    const { requested } = renderPage(page(), { [`GET ${path}`]: failure(500) });
    await waitFor(() => expect(requested("GET", path)).toBe(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(body().textContent).toBe(always ?? "");
    expect(body().querySelector(".rows, .skeleton")).toBeNull();
  });

  it.runIf(empty !== undefined)("says so when the list is empty", async () => {
    renderPage(page(), { [`GET ${path}`]: ok([]) });
    expect(await screen.findByText(empty as string)).toHaveClass("page-note");
    expect(body().querySelector(".rows")).toBeNull();
  });

  it("lists what the service sent", async () => {
    renderPage(page(), { [`GET ${path}`]: ok(list) });
    await screen.findAllByText(listed, { exact: false });
    expect(body().querySelector(".rows .row")).not.toBeNull();
  });
});

describe("Connections page", () => {
  it("shows the skeleton while the list loads for the first time", async () => {
    const answer = held();
    renderPage(<ConnectionsPage />, { "GET connections": answer.promise });
    await waitFor(() => expect(body().querySelectorAll(".skeleton .skeleton-row")).toHaveLength(4));
    answer.release(ok(fixtures.connections));
    await screen.findByText("Google Calendar");
    expect(body().querySelector(".skeleton")).toBeNull();
  });

  it.each([
    ["none connected", fixtures.connections.map((c) => ({ ...c, connected: false })), ["Popular"]],
    [
      "all connected",
      fixtures.connections.map((c) => ({ ...c, id: c.connector_id, connected: true })),
      ["Connected 3"],
    ],
    ["some connected", fixtures.connections, ["Connected 1", "Popular"]],
  ])("%s: sections %j", async (_label, list, titles) => {
    renderPage(<ConnectionsPage />, { "GET connections": ok(list) });
    await screen.findByText("GitHub");
    expect([...body().querySelectorAll(".section-title")].map((t) => t.textContent)).toEqual(titles);
    expect(body().lastElementChild?.textContent).toBe(CLOSING_NOTE);
  });

  it("writes the second line from the date, or the description when the date is missing", async () => {
    const list = [
      { ...fixtures.connections[0], connected_at: null },
      { ...fixtures.connections[0], connector_id: "slack", name: "Slack", connected_at: "2026-03-01T10:00:00Z" },
    ];
    renderPage(<ConnectionsPage />, { "GET connections": ok(list) });
    const rows = await screen.findAllByRole("listitem");
    expect(rows.map((r) => r.querySelector(".row-sub")?.textContent)).toEqual([
      "Read and schedule events.",
      expect.stringMatching(/^Connected Mar 1$/),
    ]);
    expect(
      rows.map((r) => [r.querySelector(".app-mark")?.textContent, r.querySelector(".app-mark.is-on") !== null]),
    ).toEqual([
      ["G", true],
      ["S", true],
    ]);
  });
});

describe("Team page", () => {
  it("leaves both counts empty while the lists load or after they fail", async () => {
    const { requested } = renderPage(<TeamPage />, { "GET members": failure(500), "GET invites": held().promise });
    await waitFor(() => expect(requested("GET", "members")).toBe(1));
    expect([...body().querySelectorAll(".section-title")].map((t) => t.textContent)).toEqual([
      "Members ",
      "Pending invites ",
    ]);
    expect(screen.queryByText("No invites waiting.")).toBeNull();
  });

  it("counts members and invites, and notes an empty invite list", async () => {
    renderPage(<TeamPage />, { "GET members": ok(fixtures.members), "GET invites": ok([]) });
    await screen.findByText("No invites waiting.");
    expect([...body().querySelectorAll(".section-title")].map((t) => t.textContent)).toEqual([
      "Members 3",
      "Pending invites 0",
    ]);
  });
});

describe("Activity page for a member", () => {
  it("says who can see it and asks nothing", async () => {
    const { sent } = renderPage(<ActivityPage />, { "GET activity": ok(fixtures.activity) }, MEMBER);
    expect(await screen.findByText("Only a workspace admin can see Activity.")).toHaveClass("page-note");
    expect(document.querySelector(".page-sub")).toBeNull();
    await new Promise((r) => setTimeout(r, 20));
    expect(sent).toEqual([]);
  });
});
