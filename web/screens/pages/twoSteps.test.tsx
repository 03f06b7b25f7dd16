// Destructive actions take two steps in place, and each change refetches its list.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { describe, expect, it } from "vitest";
import { ConnectionsPage } from "./ConnectionsPage";
import * as fixtures from "./fixtures";
import { SchedulesPage } from "./SchedulesPage";
import { TeamPage } from "./TeamPage";
import { done, failure, held, ok, renderPage, type Reply } from "./testKit";

interface StepCase {
  name: string;
  page: () => ReactElement;
  answers: () => Record<string, Reply>;
  /** The list the page refetches after the change, without the removed entry. */
  listPath: string;
  after: unknown;
  row: string;
  ask: string;
  confirm: string;
  back: string;
  request: [string, string];
  note?: string;
}

const CASES: StepCase[] = [
  {
    name: "removing a member",
    page: () => <TeamPage />,
    answers: () => ({ "GET members": ok(fixtures.members), "GET invites": ok([]) }),
    listPath: "members",
    after: fixtures.members.filter((m) => m.id !== 12),
    row: "Ben Ortiz",
    ask: "Remove Ben Ortiz",
    confirm: "Remove",
    back: "Cancel",
    request: ["DELETE", "members/12"],
    note: "Removing someone signs them out everywhere. Their messages stay.",
  },
  {
    name: "deleting a schedule",
    page: () => <SchedulesPage />,
    answers: () => ({ "GET schedules": ok(fixtures.schedules) }),
    listPath: "schedules",
    after: fixtures.schedules.slice(1),
    row: "Monday metrics",
    ask: "Delete Monday metrics",
    confirm: "Delete",
    back: "Keep",
    request: ["DELETE", "schedules/sc-1"],
    note: "Deleting a schedule stops it for good. Pages it built go too.",
  },
  {
    name: "disconnecting an app",
    page: () => <ConnectionsPage />,
    answers: () => ({ "GET connections": ok(fixtures.connections) }),
    listPath: "connections",
    after: fixtures.connections.map((c) => ({ ...c, connected: false, connected_at: null })),
    row: "Google Calendar",
    ask: "Disconnect",
    confirm: "Disconnect",
    back: "Cancel",
    request: ["DELETE", "connections/cn-1"],
  },
];

const rowOf = (name: string) => screen.getByText(name).closest("li") as HTMLElement;

describe.each(CASES)("$name", (c) => {
  it("asks first, and backing out sends nothing", async () => {
    const { sent } = renderPage(c.page(), c.answers());
    await screen.findByText(c.row);
    fireEvent.click(within(rowOf(c.row)).getByRole("button", { name: c.ask }));
    const confirm = within(rowOf(c.row)).getByRole("button", { name: c.confirm });
    expect(confirm).toHaveClass("btn-primary");
    expect(confirm.parentElement).toHaveClass("row-confirm");
    if (c.note) expect(screen.getByText(c.note)).toHaveClass("page-note");

    fireEvent.click(within(rowOf(c.row)).getByRole("button", { name: c.back }));
    expect(within(rowOf(c.row)).getByRole("button", { name: c.ask })).toBeInTheDocument();
    if (c.note) expect(screen.queryByText(c.note)).toBeNull();
    expect(sent.filter((r) => r.method !== "GET")).toEqual([]);
  });

  it("sends the change on the second step and shows the refetched list", async () => {
    const request = held();
    const { answers, requested } = renderPage(c.page(), { ...c.answers(), [c.request.join(" ")]: request.promise });
    await screen.findByText(c.row);
    fireEvent.click(within(rowOf(c.row)).getByRole("button", { name: c.ask }));
    fireEvent.click(within(rowOf(c.row)).getByRole("button", { name: c.confirm }));
    await waitFor(() => expect(requested(...c.request)).toBe(1));
    expect(within(rowOf(c.row)).getByRole("button", { name: c.confirm })).toHaveAttribute("aria-busy", "true");

    answers[`GET ${c.listPath}`] = ok(c.after);
    request.release(done);
    await waitFor(() => expect(requested("GET", c.listPath)).toBe(2));
    await waitFor(() => expect(screen.queryByRole("button", { name: c.confirm })).toBeNull());
    if (c.note) expect(screen.queryByText(c.note)).toBeNull();
  });

  it("keeps the confirmation and shows the service's sentence when the change fails", async () => {
    const { requested } = renderPage(c.page(), {
      ...c.answers(),
      [c.request.join(" ")]: failure(403, { error: "nope", message: "Only workspace admins can do that." }),
    });
    await screen.findByText(c.row);
    fireEvent.click(within(rowOf(c.row)).getByRole("button", { name: c.ask }));
    fireEvent.click(within(rowOf(c.row)).getByRole("button", { name: c.confirm }));
    expect(await screen.findByText("Only workspace admins can do that.")).toHaveClass("field-error");
    expect(within(rowOf(c.row)).getByRole("button", { name: c.confirm })).not.toHaveAttribute("aria-busy");
    expect(requested("GET", c.listPath)).toBe(1);
  });
});

describe("one confirmation at a time", () => {
  it.each([
    ["members", () => <TeamPage />, ["Remove Ben Ortiz", "Remove Chloe Reyes"], "Cancel"],
    ["schedules", () => <SchedulesPage />, ["Delete Monday metrics", "Delete Support digest"], "Keep"],
  ])("asking for a second %s replaces the first", async (_label, page, asks, back) => {
    renderPage(page(), {
      "GET members": ok(fixtures.members),
      "GET invites": ok([]),
      "GET schedules": ok(fixtures.schedules),
    });
    fireEvent.click(await screen.findByRole("button", { name: asks[0] }));
    fireEvent.click(screen.getByRole("button", { name: asks[1] }));
    expect(screen.getAllByRole("button", { name: back })).toHaveLength(1);
    expect(screen.queryByRole("button", { name: asks[1] })).toBeNull();
    expect(screen.getByRole("button", { name: asks[0] })).toBeInTheDocument();
  });
});
