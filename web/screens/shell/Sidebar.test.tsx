import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../data/api";
import { currentNav, navigate, resetNav } from "../../data/router";
import { conversation } from "../../data/testFixtures";
import type { User } from "../../data/types";
import { BLANK_NAME_TEXT, cleanChannelName } from "./AddChannelForm";
import { MeetingsOnlySidebar } from "./MeetingsOnlySidebar";
import { Sidebar } from "./Sidebar";
import { renderSignedIn, type Routes } from "./testApp";

const LIST = [
  conversation(101, { kind: "vek_dm", name: "Vek", unread_count: 2 }),
  conversation(102, { name: "general", unread_count: 11 }),
  conversation(103, { name: "design", unread_count: 1 }),
  conversation(104, { name: "launch", member: false }),
  conversation(106, { name: "launch-notes", member: false }),
  conversation(105, { name: "random" }),
];

function renderSidebar(routes: Routes = {}, user?: User) {
  return renderSignedIn(<Sidebar status="open" onOpenSwitcher={() => {}} />, {
    routes: { conversations: { body: LIST }, approvals: { body: [] }, ...routes },
    user,
  });
}

beforeEach(() => resetNav());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const entry = (name: string | RegExp) => screen.getByRole("button", { name });

describe("Sidebar", () => {
  it("lists Vek, then the joined channels by name, each with its unread mark; the active one shows none", async () => {
    renderSidebar();
    await screen.findByRole("button", { name: /general/ });
    const labels = [...document.querySelectorAll(".sidebar-scroll .nav-label")].map((n) => n.textContent);
    expect(labels.slice(0, 5)).toEqual(["Vek", "design", "general", "random", "Add a channel"]);
    expect(within(entry(/general/)).getByText("9+")).toHaveAttribute("aria-label", "11 unread messages");
    expect(within(entry(/design/)).getByText("1")).toHaveAttribute("aria-label", "1 unread message");
    expect(entry(/general/)).toHaveClass("nav-item", "is-unread");

    fireEvent.click(entry(/general/));
    expect(currentNav().view).toEqual({ name: "conversation", id: 102 });
    expect(entry(/general/)).toHaveClass("is-active");
    expect(entry(/general/)).not.toHaveClass("is-unread");
    expect(entry(/general/)).toHaveAttribute("aria-current", "page");
    expect(entry(/general/).querySelector(".unread-dot")).toBeNull();
  });

  it("shows the waiting approvals first, and the work section only for lists that hold something", async () => {
    renderSidebar({
      approvals: { body: Array.from({ length: 12 }, (_, i) => ({ pending_action_id: `pa-${i}` })) },
      pages: { body: [{}, {}] },
      schedules: { body: [] },
      activity: { body: [{}] },
    });
    const approvals = await screen.findByRole("button", { name: /Needs your go-ahead/ });
    expect(within(approvals).getByText("9+")).toHaveAttribute("aria-label", "12 waiting");
    const work = await screen.findByRole("list", { name: "Vek's work" });
    await waitFor(() =>
      expect(
        within(work)
          .getAllByRole("button")
          .map((b) => b.textContent),
      ).toEqual(["Pages2", "Activity"]),
    );
  });

  it.each([
    [9, "9"],
    [10, "9+"],
  ])("a count of %i shows as %j, on a channel's unread mark and on the waiting approvals", async (count, text) => {
    renderSidebar({
      conversations: { body: [conversation(102, { name: "general", unread_count: count })] },
      approvals: { body: Array.from({ length: count }, (_, i) => ({ pending_action_id: `pa-${i}` })) },
    });
    const channel = await screen.findByRole("button", { name: /general/ });
    expect(within(channel).getByText(text)).toHaveAttribute("aria-label", `${count} unread messages`);
    const approvals = await screen.findByRole("button", { name: /Needs your go-ahead/ });
    expect(within(approvals).getByText(text)).toHaveAttribute("aria-label", `${count} waiting`);
  });

  it("a member sees no Activity entry and asks nothing for it", async () => {
    const { requests } = renderSidebar(
      { pages: { body: [{}] }, activity: { body: [{}] } },
      {
        id: 12,
        display_name: "Ben Ortiz",
        role: "member",
      },
    );
    await screen.findByRole("list", { name: "Vek's work" });
    expect(screen.queryByRole("button", { name: "Activity" })).toBeNull();
    expect(requests.some((r) => r.path === "activity")).toBe(false);
  });

  it.each([
    ["a 404", { status: 404, body: { error: "not_found" } }, false, true],
    ["a 500", { status: 500, body: {} }, true, true],
    ["a list", { body: [] }, true, true],
  ])(
    "meetings answered with %s: Meetings entry %s in the full sidebar, %s in the meetings-only one",
    async (_l, answer, full, only) => {
      vi.useFakeTimers({ shouldAdvanceTime: true });
      const a = renderSidebar({ meetings: answer });
      await act(() => vi.advanceTimersByTimeAsync(3_000));
      expect(screen.queryByRole("button", { name: "Meetings" }) !== null).toBe(full);
      a.unmount();
      renderSignedIn(<MeetingsOnlySidebar />, { routes: { meetings: answer } });
      expect(screen.getByRole("navigation", { name: "Vantle" })).toBeInTheDocument();
      expect(screen.queryByRole("button", { name: "Meetings" }) !== null).toBe(only);
      vi.useRealTimers();
    },
  );
});

describe("AddChannelForm", () => {
  it.each([
    ["Launch Plans", "launch-plans"],
    ["  Big   Team\tNews ", "-big-team-news-"],
    ["MiXeD", "mixed"],
  ])("%j is kept as %j", (typed, kept) => {
    expect(cleanChannelName(typed)).toBe(kept);
  });

  async function open(routes: Routes = {}) {
    const user = userEvent.setup();
    const view = renderSidebar({
      "POST conversations": { status: 201, body: conversation(120, { name: "launch-plans" }) },
      "POST conversations/104/membership": { status: 204 },
      ...routes,
    });
    await user.click(await screen.findByRole("button", { name: "Add a channel" }));
    return { user, ...view, field: screen.getByRole("textbox", { name: "Channel name" }) };
  }

  it("takes the focus, cleans what is typed, stops at 60 characters and offers matching channels to join", async () => {
    const { user, field } = await open();
    expect(field).toHaveFocus();
    expect(within(screen.getByRole("list", { name: "Channels you can join" })).getAllByRole("button")).toHaveLength(2);
    await user.type(field, "Launch  Plans");
    expect(field).toHaveValue("launch-plans");
    expect(screen.queryByRole("list", { name: "Channels you can join" })).toBeNull();
    await user.clear(field);
    await user.type(field, "NOTES");
    expect(screen.getByRole("button", { name: /launch-notes/ })).toBeInTheDocument();
    await user.clear(field);
    await user.type(field, "x".repeat(70));
    expect((field as HTMLInputElement).value).toHaveLength(60);
  });

  it("creates a channel by its name and opens it", async () => {
    const { user, field, requests } = await open();
    await user.type(field, "Launch Plans{Enter}");
    await waitFor(() => expect(currentNav().view).toEqual({ name: "conversation", id: 120 }));
    expect(requests.find((r) => r.method === "POST")).toMatchObject({
      path: "conversations",
      body: { name: "launch-plans" },
    });
    expect(screen.getByRole("button", { name: "Add a channel" })).toBeInTheDocument();
  });

  it("the exact name of a channel one may join joins it instead of creating another", async () => {
    const { user, field, requests } = await open();
    await user.type(field, "launch{Enter}");
    await waitFor(() => expect(currentNav().view).toEqual({ name: "conversation", id: 104 }));
    expect(requests.filter((r) => r.method === "POST").map((r) => r.path)).toEqual(["conversations/104/membership"]);
  });

  it("a name of blanks only is not sent; the form stays with its error", async () => {
    const { user, field, requests } = await open();
    await user.type(field, "   {Enter}");
    expect(field).toHaveValue("-");
    expect(await screen.findByRole("alert")).toHaveTextContent(BLANK_NAME_TEXT);
    expect(requests.some((r) => r.method === "POST")).toBe(false);
    expect(field).toBeInTheDocument();
  });

  it("an empty submit, Escape, or leaving the empty field closes it", async () => {
    const { user, field } = await open();
    await user.type(field, "{Enter}");
    // Closed from the keyboard, the form gives the focus back to its button.
    expect(screen.getByRole("button", { name: "Add a channel" })).toHaveFocus();
    await user.click(screen.getByRole("button", { name: "Add a channel" }));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("textbox", { name: "Channel name" })).toBeNull();
    expect(screen.getByRole("button", { name: "Add a channel" })).toHaveFocus();
    await user.click(screen.getByRole("button", { name: "Add a channel" }));
    await user.click(screen.getByRole("button", { name: /general/ }));
    expect(screen.queryByRole("textbox", { name: "Channel name" })).toBeNull();
    expect(screen.getByRole("button", { name: /general/ })).toHaveFocus();
  });

  const unreachable = () => {
    throw new TypeError("Failed to fetch");
  };
  it.each([
    [
      "the service's refusal",
      { status: 409, body: { error: "name_taken", message: "A channel with that name already exists." } },
      "A channel with that name already exists.",
    ],
    ["no connection", unreachable, "Could not reach Vek. Check your connection and try again."],
  ])("a create that fails with %s keeps the text and shows why", async (_l, answer, text) => {
    // The create's own answer: other lists may still be loading while the name is typed.
    const { user, field } = await open({ "POST conversations": answer });
    await user.type(field, "taken{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(field).toHaveValue("taken");
    expect(field).toBeEnabled();
  });

  it("a join that fails for another reason says which channel", async () => {
    const { user } = await open();
    navigate({ view: { name: "team" } });
    vi.spyOn(ApiClient.prototype, "joinConversation").mockRejectedValueOnce(new Error("boom"));
    await user.click(screen.getByRole("button", { name: /launch-notes/ }));
    expect(await screen.findByRole("alert")).toHaveTextContent("You did not join #launch-notes.");
    expect(currentNav().view).toEqual({ name: "team" });
  });
});

describe("UserMenu", () => {
  it("says what lasts of the connection in a status region of its own, and names the switcher button without its key", async () => {
    const sidebar = (status: "connecting" | "open" | "closed") => <Sidebar status={status} onOpenSwitcher={() => {}} />;
    const { rerender } = renderSignedIn(sidebar("connecting"), { routes: { conversations: { body: LIST } } });
    const region = await screen.findByRole("status");
    // Sign-in, an outage of three tries, and back: offline is said once, and back online once.
    const said: string[] = [];
    for (const status of [
      "connecting",
      "open",
      "closed",
      "connecting",
      "closed",
      "connecting",
      "closed",
      "connecting",
      "open",
    ] as const) {
      rerender(sidebar(status));
      if (said.at(-1) !== (region.textContent ?? "")) said.push(region.textContent ?? "");
    }
    expect(said).toEqual(["", "Offline, retrying", "Connected"]);
    expect(screen.getByRole("img", { name: "Connected" })).toBeInTheDocument();
    expect(region.closest("button")).toBeNull();
    expect(screen.getByRole("button", { name: "Jump to" })).toHaveAttribute("aria-keyshortcuts");
  });

  it("opens on its first choice, moves with the arrows, Home and End over what it tells too, and closes to its button with Tab or Escape", async () => {
    const user = userEvent.setup();
    renderSidebar();
    const button = await screen.findByRole("button", { name: /Ada Park/ });
    act(() => button.focus());
    await user.keyboard("{Enter}");
    const menu = screen.getByRole("menu");
    // The head's two lines are two boxes: read as "Ada Park Admin" (the test's document has no boxes).
    const head = "Ada ParkAdmin";
    const items = Array.from(menu.querySelectorAll('[role^="menuitem"]'), (item) => item.textContent);
    expect(items).toEqual([head, "Auto", "Light", "Dark", "app.vek.example", "Vantle 0.1.4", "Sign out"]);
    const focusedItem = () => document.activeElement?.textContent;
    expect(focusedItem()).toBe("Auto");
    for (const [key, item] of [
      ["{ArrowDown}", "Light"],
      ["{ArrowDown}", "Dark"],
      ["{ArrowDown}", "app.vek.example"],
      ["{ArrowDown}", "Vantle 0.1.4"],
      ["{End}", "Sign out"],
      ["{ArrowDown}", head],
      ["{ArrowUp}", "Sign out"],
      ["{Home}", head],
    ]) {
      await user.keyboard(key);
      expect(focusedItem(), key).toBe(item);
    }

    expect(menu).toHaveAccessibleName("Your account");

    await user.keyboard("{Tab}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(button).toHaveFocus();
    // The closed button opens from the arrows too: ArrowDown on the first item, ArrowUp on the last.
    await user.keyboard("{ArrowDown}");
    expect(focusedItem()).toBe("Auto");
    await user.keyboard("{Escape}");
    await user.keyboard("{ArrowUp}");
    expect(focusedItem()).toBe("Sign out");
    await user.keyboard("{Escape}");
    await user.keyboard("{Enter}");
    await user.keyboard("{ArrowDown}");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(button).toHaveFocus();
  });
});
