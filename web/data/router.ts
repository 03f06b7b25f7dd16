// Where the user is, kept in the session history's state so back, forward and reload keep the place.
import { createPageStore, usePageStore } from "../desktop/pageStore";
import type { Id } from "./types";

export type View =
  | { name: "conversation"; id: Id }
  | { name: "meeting"; id: string }
  | { name: "home" | "team" | "connections" | "usage" | "approvals" | "pages" | "schedules" | "activity" | "meetings" };

export type ViewName = View["name"];

export interface ThreadRef {
  conversationId: Id;
  rootId: Id;
}

export interface NavState {
  view: View;
  thread: ThreadRef | null;
}

export type NavPatch = Partial<NavState>;

export const DEFAULT_NAV: NavState = Object.freeze({ view: Object.freeze({ name: "home" }), thread: null }) as NavState;

function isNavState(value: unknown): value is NavState {
  if (typeof value !== "object" || value === null) return false;
  const nav = value as { view?: unknown; thread?: unknown };
  return (
    typeof nav.view === "object" &&
    nav.view !== null &&
    typeof (nav.view as { name?: unknown }).name === "string" &&
    (nav.thread === null || (typeof nav.thread === "object" && nav.thread !== undefined))
  );
}

function fromHistory(): NavState {
  const state: unknown = window.history.state;
  const nav = typeof state === "object" && state !== null ? (state as { vekNav?: unknown }).vekNav : undefined;
  return isNavState(nav) ? nav : DEFAULT_NAV;
}

const navStore = createPageStore<NavState>(fromHistory());

window.addEventListener("popstate", () => navStore.write(fromHistory()));

export function currentNav(): NavState {
  return navStore.read();
}

export function navigate(patch: NavPatch, options: { replace?: boolean } = {}): void {
  const current = navStore.read();
  const next: NavState = { ...current, ...patch };
  // Moving to another view closes the thread unless the patch names one.
  if ("view" in patch && !("thread" in patch)) next.thread = null;
  if (JSON.stringify(next) === JSON.stringify(current)) return;
  if (options.replace) window.history.replaceState({ vekNav: next }, "");
  else window.history.pushState({ vekNav: next }, "");
  navStore.write(next);
}

export function goBack(fallback: NavPatch): void {
  const state: unknown = window.history.state;
  const hasNav = typeof state === "object" && state !== null && "vekNav" in state;
  if (hasNav && window.history.length > 1) window.history.back();
  else navigate(fallback, { replace: true });
}

export function resetNav(): void {
  window.history.replaceState({ vekNav: DEFAULT_NAV }, "");
  navStore.write(DEFAULT_NAV);
}

export function useNav(): NavState {
  return usePageStore(navStore);
}
