import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { currentNav, navigate, resetNav, type NavState } from "../../data/router";
import { ADA, conversation } from "../../data/testFixtures";
import { FullShell } from "./FullShell";
import { MeetingsOnlyShell } from "./MeetingsOnlyShell";
import { OpensBeforeEffects, renderSignedIn, type Answer, type Routes } from "./testApp";

const LIST = [conversation(101, { kind: "vek_dm", name: "Vek" }), conversation(102, { name: "general" })];
const ME = { user: ADA, workspace: { id: 1, name: "Northwind Studio" }, vek_dm_id: 101 };

// A window whose width the test sets; the layout follows the query's change events.
function fakeWidth(initial: number) {
  let width = initial;
  const listeners = new Set<() => void>();
  const list = {
    get matches() {
      return width <= 700;
    },
    addEventListener: (_: string, cb: () => void) => listeners.add(cb),
    removeEventListener: (_: string, cb: () => void) => listeners.delete(cb),
  };
  vi.stubGlobal("matchMedia", () => list);
  return (next: number) => {
    width = next;
    act(() => listeners.forEach((cb) => cb()));
  };
}

function renderShell(routes: Routes = {}, ui = <FullShell />) {
  return renderSignedIn(ui, {
    routes: { me: { body: ME }, conversations: { body: LIST }, approvals: { body: [] }, ...routes },
  });
}

const shell = () => document.querySelector(".shell")!;
const start = (nav: NavState) => {
  resetNav();
  navigate(nav, { replace: true });
};

beforeEach(() => resetNav());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("FullShell", () => {
  it.each([
    ["with a conversation with Vek", ME, { name: "conversation", id: 101 }],
    ["without one", { ...ME, vek_dm_id: null }, { name: "meetings" }],
  ])("a wide window at home moves on, %s, in place of the home entry", async (_label, me, view) => {
    const length = window.history.length;
    renderShell({ me: { body: me } });
    await waitFor(() => expect(currentNav().view).toEqual(view));
    expect(window.history.length).toBe(length);
    expect(shell()).toHaveClass("mobile-pane-main");
  });

  // The conversation with Vek opens at start, but shows only once the list has loaded.
  it.each<[string, "key" | "pointer" | null]>([
    ["takes the focus for its composer when the person pressed nothing meanwhile", null],
    ["leaves the focus where the person moved it meanwhile with a key", "key"],
    ["leaves the focus where a press of the pointer put it meanwhile, on nothing", "pointer"],
  ])("the conversation opened at start %s", async (_label, press) => {
    let answerList: (answer: Answer) => void = () => {};
    const list = new Promise<Answer>((resolve) => (answerList = resolve));
    renderShell({ conversations: () => list });
    await waitFor(() => expect(currentNav().view).toEqual({ name: "conversation", id: 101 }));
    if (press === "key") await userEvent.tab();
    // The workspace's name is plain text: the press leaves the focus on the page.
    if (press === "pointer") await userEvent.click(await screen.findByText("Northwind Studio"));
    const focusedBefore = document.activeElement;
    answerList({ body: LIST });
    const composer = await screen.findByRole("textbox", { name: "Message Vek" });
    expect(document.activeElement).toBe(press ? focusedBefore : composer);
    // The key moved the focus onto a control; the press on text left it on the page.
    expect(focusedBefore === document.body).toBe(press !== "key");
  });

  it("a narrow window at home shows the sidebar pane; widening it moves on", async () => {
    const setWidth = fakeWidth(600);
    const { requests } = renderShell();
    await waitFor(() => expect(requests.some((r) => r.path === "me")).toBe(true));
    await screen.findByRole("button", { name: /general/ });
    expect(currentNav().view).toEqual({ name: "home" });
    expect(shell()).toHaveClass("mobile-pane-sidebar");
    setWidth(701);
    await waitFor(() => expect(currentNav().view).toEqual({ name: "conversation", id: 101 }));
  });

  it("shows the thread pane only for a thread of a listed conversation", async () => {
    start({ view: { name: "conversation", id: 102 }, thread: { conversationId: 102, rootId: 1400 } });
    renderShell();
    await screen.findByRole("complementary", { name: "Thread" });
    expect(shell()).toHaveClass("shell", "has-thread", "mobile-pane-thread");
    act(() => navigate({ thread: { conversationId: 999, rootId: 5 } }));
    expect(screen.queryByRole("complementary", { name: "Thread" })).toBeNull();
    expect(shell()).not.toHaveClass("has-thread");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(currentNav().thread).toBeNull();
  });

  it.each([
    ["wide", 1280, { name: "conversation", id: 101 }, "mobile-pane-main"],
    ["narrow", 600, { name: "home" }, "mobile-pane-sidebar"],
  ])("a conversation the user does not have goes home, %s", async (_label, width, view, pane) => {
    fakeWidth(width);
    start({ view: { name: "conversation", id: 104 }, thread: null });
    renderShell();
    await waitFor(() => expect(currentNav().view).toEqual(view));
    expect(shell()).toHaveClass(pane);
  });

  it("a conversation that is not in a list that failed says so and fetches the list again", async () => {
    start({ view: { name: "conversation", id: 102 }, thread: null });
    let fail = true;
    renderShell({ conversations: () => (fail ? { status: 500, body: {} } : { body: LIST }) });
    const retry = await screen.findByRole("button", { name: "Try again" });
    expect(screen.getByText("Your conversations did not load.")).toBeInTheDocument();
    fail = false;
    fireEvent.click(retry);
    await waitFor(() => expect(screen.queryByText("Your conversations did not load.")).toBeNull());
    expect(screen.getByRole("region", { name: "#general" })).toBeInTheDocument();
  });

  it.each([
    ["Control", { ctrlKey: true }],
    ["Meta", { metaKey: true }],
  ])("%s+K toggles the switcher, also from a text field", async (_label, modifier) => {
    renderShell();
    const field = document.createElement("input");
    document.body.append(field);
    field.focus();
    const press = (key: string) => {
      const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifier });
      act(() => void field.dispatchEvent(event));
      return event.defaultPrevented;
    };
    expect(press("k")).toBe(true);
    expect(screen.getByRole("dialog", { name: "Jump to a conversation" })).toBeInTheDocument();
    expect(press("K")).toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
    field.remove();
  });

  describe("one Escape closes only the innermost open layer", () => {
    const THREAD: NavState = { view: { name: "conversation", id: 102 }, thread: { conversationId: 102, rootId: 1400 } };
    const layers = {
      switcher: () => screen.queryByRole("dialog", { name: "Jump to a conversation" }),
      menu: () => screen.queryByRole("menu"),
      form: () => screen.queryByRole("textbox", { name: "Channel name" }),
      thread: () => (currentNav().thread ? "open" : null),
    };
    type Layer = keyof typeof layers;
    const openNow = () => (Object.keys(layers) as Layer[]).filter((l) => layers[l]() !== null);

    it.each<[Layer[], Layer[]]>([
      [["thread"], []],
      [["form", "thread"], ["thread"]],
      [["menu", "thread"], ["thread"]],
      [
        ["menu", "form", "thread"],
        ["form", "thread"],
      ],
      [["switcher", "thread"], ["thread"]],
      [
        ["switcher", "menu", "thread"],
        ["menu", "thread"],
      ],
    ])("open %j: after one Escape %j", async (open, left) => {
      start(THREAD);
      renderShell();
      const user = userEvent.setup();
      await screen.findByRole("complementary", { name: "Thread" });
      if (open.includes("form")) {
        await user.click(screen.getByRole("button", { name: "Add a channel" }));
        await user.type(layers.form()!, "plans");
      }
      if (open.includes("menu")) {
        await user.click(screen.getByRole("button", { name: /Ada Park/ }));
        // The keyboard goes back into the form's field without closing the menu.
        if (open.includes("form")) act(() => layers.form()!.focus());
      }
      if (open.includes("switcher")) await user.keyboard("{Control>}k{/Control}");
      expect(openNow()).toEqual(open);
      await user.keyboard("{Escape}");
      expect(openNow()).toEqual(left);
    });
  });

  it("going away leaves the router at home with no thread", async () => {
    start({ view: { name: "team" }, thread: null });
    const { unmount } = renderShell();
    unmount();
    await waitFor(() => expect(currentNav()).toEqual({ view: { name: "home" }, thread: null }));
  });
});

describe("MeetingsOnlyShell", () => {
  it("leaves a view it has that the person opened before its effect ran", async () => {
    renderShell(
      {},
      <>
        <MeetingsOnlyShell />
        <OpensBeforeEffects view={{ name: "usage" }} />
      </>,
    );
    await screen.findByRole("navigation");
    expect(currentNav().view).toEqual({ name: "usage" });
  });

  it("replaces a view it does not have with the meetings, in place", async () => {
    start({ view: { name: "team" }, thread: null });
    const length = window.history.length;
    renderShell({}, <MeetingsOnlyShell />);
    await waitFor(() => expect(currentNav().view).toEqual({ name: "meetings" }));
    expect(window.history.length).toBe(length);
    expect(shell()).toHaveClass("shell", "mobile-pane-main");
    expect(screen.getByRole("navigation", { name: "Vantle" })).toBeInTheDocument();
  });

  it("on a narrow window home stays the sidebar pane", async () => {
    fakeWidth(500);
    renderShell({}, <MeetingsOnlyShell />);
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(currentNav().view).toEqual({ name: "home" });
    expect(shell()).toHaveClass("mobile-pane-sidebar");
  });
});
