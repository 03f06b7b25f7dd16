import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NavState } from "./router";

type Router = typeof import("./router");
let router: Router;
let pushes: number;
let replaces: number;

// Each load of the module listens for popstate; the listeners of earlier loads are taken away again.
const popListeners: EventListenerOrEventListenerObject[] = [];
async function load(): Promise<Router> {
  vi.resetModules();
  const listen = vi.spyOn(window, "addEventListener");
  const loaded = await import("./router");
  for (const [type, listener] of listen.mock.calls) if (type === "popstate") popListeners.push(listener);
  listen.mockRestore();
  return loaded;
}

/** The next popstate, after the router has taken it. */
const popped = () =>
  new Promise<void>((resolve) => window.addEventListener("popstate", () => resolve(), { once: true }));

beforeEach(async () => {
  window.history.replaceState(null, "");
  router = await load();
  pushes = 0;
  replaces = 0;
  const push = window.history.pushState.bind(window.history);
  const replace = window.history.replaceState.bind(window.history);
  vi.spyOn(window.history, "pushState").mockImplementation((...a) => (pushes++, push(...a)));
  vi.spyOn(window.history, "replaceState").mockImplementation((...a) => (replaces++, replace(...a)));
});
afterEach(() => {
  vi.restoreAllMocks();
  for (const listener of popListeners.splice(0)) window.removeEventListener("popstate", listener);
});

const chat = { name: "conversation", id: 7 } as const;
const thread = { conversationId: 7, rootId: 40 };

describe("navigation", () => {
  it("starts at home and a patch equal to the state pushes nothing and tells nobody", () => {
    const { navigate, currentNav } = router;
    expect(currentNav()).toEqual({ view: { name: "home" }, thread: null });
    const renders = rendersOf();
    act(() => navigate({ view: chat }));
    act(() => navigate({ view: { name: "conversation", id: 7 } }));
    expect([pushes, renders()]).toEqual([1, 2]);
  });

  it.each<[string, Parameters<Router["navigate"]>[0], unknown]>([
    ["another view closes the thread", { view: { name: "team" } }, null],
    [
      "view and thread together keep the thread",
      { view: chat, thread: { conversationId: 7, rootId: 41 } },
      { conversationId: 7, rootId: 41 },
    ],
    ["a thread alone keeps the view", { thread: { conversationId: 7, rootId: 42 } }, { conversationId: 7, rootId: 42 }],
  ])("%s", (_name, patch, expectedThread) => {
    router.navigate({ view: chat, thread });
    router.navigate(patch);
    expect(router.currentNav().thread).toEqual(expectedThread);
    expect(window.history.state.vekNav).toEqual(router.currentNav());
  });

  it("closes the thread pane in place with replace", () => {
    router.navigate({ view: chat, thread });
    const [pushed, replaced] = [pushes, replaces];
    router.navigate({ thread: null }, { replace: true });
    expect([pushes - pushed, replaces - replaced, router.currentNav().thread]).toEqual([0, 1, null]);
  });

  it("goBack on the first entry replaces the state with the fallback", () => {
    const back = vi.spyOn(window.history, "back");
    router.goBack({ view: { name: "meetings" } });
    expect(back).not.toHaveBeenCalled();
    expect(router.currentNav().view).toEqual({ name: "meetings" });
    expect(pushes).toBe(0);
  });

  it("goBack with history goes back and popstate restores the earlier place", async () => {
    router.navigate({ view: chat });
    router.navigate({ view: { name: "usage" } });
    const back = popped();
    router.goBack({ view: { name: "home" } });
    await back;
    expect(router.currentNav().view).toEqual(chat);
  });

  it("a thread closed in the view it was opened from steps back to that entry, so one Back leaves the view", async () => {
    router.navigate({ view: chat });
    router.navigate({ thread });
    const length = window.history.length;
    router.navigate({ thread: null }, { replace: true });
    expect(router.currentNav()).toEqual({ view: chat, thread: null });
    await vi.waitFor(() => expect(window.history.state.vekNav.thread).toBeNull());
    expect([window.history.length, window.history.state.vekNav]).toEqual([length, { view: chat, thread: null }]);
    const back = popped();
    router.goBack({ view: { name: "meetings" } });
    await back;
    expect(router.currentNav()).toEqual({ view: { name: "home" }, thread: null });
  });

  it("a second thread takes the first one's entry: closing it and one Back leave the view", async () => {
    router.navigate({ view: chat });
    router.navigate({ thread });
    const length = window.history.length;
    router.navigate({ thread: { conversationId: 7, rootId: 41 } });
    expect(window.history.length).toBe(length);
    router.navigate({ thread: null }, { replace: true });
    await vi.waitFor(() => expect(window.history.state.vekNav).toEqual({ view: chat, thread: null }));
    const back = popped();
    router.goBack({ view: { name: "meetings" } });
    await back;
    expect(router.currentNav()).toEqual({ view: { name: "home" }, thread: null });
  });

  const other = { name: "conversation", id: 8 } as const;
  // Where each starts, the patch, the entries it adds, and where Back from there leads.
  it.each<[string, NavState, Parameters<Router["navigate"]>[0], number, NavState]>([
    [
      "a first thread gets an entry of its own above the view's",
      { view: chat, thread: null },
      { thread },
      1,
      { view: chat, thread: null },
    ],
    [
      "another conversation's thread gets one above the open thread's",
      { view: chat, thread },
      { view: other, thread: { conversationId: 8, rootId: 50 } },
      1,
      { view: chat, thread },
    ],
    [
      "a second thread of the view takes the open one's",
      { view: chat, thread },
      { thread: { ...thread, rootId: 41 } },
      0,
      { view: chat, thread: null },
    ],
  ])("%s", async (_name, from, patch, added, backTo) => {
    router.navigate({ view: from.view });
    if (from.thread) router.navigate({ thread: from.thread });
    const length = window.history.length;
    router.navigate(patch);
    expect(window.history.length - length).toBe(added);
    const back = popped();
    router.goBack({ view: { name: "meetings" } });
    await back;
    expect(router.currentNav()).toEqual(backTo);
  });

  it("a sign-in starts its own history at home: neither goBack nor the platform's back reaches an earlier one", async () => {
    router.navigate({ view: chat });
    router.navigate({ view: chat, thread });
    router.startSignInHistory();
    expect(router.currentNav()).toEqual({ view: { name: "home" }, thread: null });
    const seen: unknown[] = [];
    renderHook(() => seen.push(router.useNav()));

    // The platform's back lands on the earlier sign-in's entry; the router steps up again without showing it.
    const landed = popped();
    window.history.back();
    await landed;
    await popped();
    expect(seen.map((nav) => (nav as { view: unknown }).view)).not.toContainEqual(chat);
    expect(router.currentNav()).toEqual({ view: { name: "home" }, thread: null });

    const back = vi.spyOn(window.history, "back");
    router.goBack({ view: { name: "meetings" } });
    expect(back).not.toHaveBeenCalled();
    expect(router.currentNav().view).toEqual({ name: "meetings" });
  });

  it("a reload keeps the view and thread; a foreign history state falls back to home", async () => {
    router.navigate({ view: chat, thread });
    expect((await load()).currentNav()).toEqual({ view: chat, thread });
    window.history.replaceState({ vekNav: "junk" }, "");
    expect((await load()).currentNav()).toEqual({ view: { name: "home" }, thread: null });
  });

  it("resetNav returns home in place and tells listeners", () => {
    router.navigate({ view: chat, thread });
    const renders = rendersOf();
    act(() => router.resetNav());
    expect([router.currentNav(), renders(), pushes]).toEqual([{ view: { name: "home" }, thread: null }, 2, 1]);
  });
});

// Renders counted through useNav, as a screen would see them.
function rendersOf(): () => number {
  let count = 0;
  renderHook(() => {
    count += 1;
    return router.useNav();
  });
  return () => count;
}
