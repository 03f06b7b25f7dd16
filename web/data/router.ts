// Where the user is, kept in the session history's state so back, forward and reload keep the place.
// Each entry also names the sign-in it belongs to and the place of the entry below it, so that Back never
// reaches the views of an earlier sign-in and a thread closed where it was opened leaves no second copy.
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

const sameNav = (a: NavState, b: NavState) => JSON.stringify(a) === JSON.stringify(b);

interface Entry {
  nav: NavState;
  /** The place of the entry below, when that entry belongs to the same sign-in. */
  below: NavState | null;
  signIn: string | null;
}

function readEntry(): Entry {
  const state: unknown = window.history.state;
  const fields = typeof state === "object" && state !== null ? (state as Record<string, unknown>) : {};
  return {
    nav: isNavState(fields.vekNav) ? fields.vekNav : DEFAULT_NAV,
    below: isNavState(fields.vekBelow) ? fields.vekBelow : null,
    signIn: typeof fields.vekSignIn === "string" ? fields.vekSignIn : null,
  };
}

const newSignInMark = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;

const start = readEntry();
// A reload keeps its sign-in, its place and the history below; a fresh page starts a sign-in of its own.
let signIn = start.signIn ?? newSignInMark();

function writeEntry(nav: NavState, below: NavState | null, how: "push" | "replace"): void {
  const state = { vekNav: nav, vekBelow: below, vekSignIn: signIn };
  if (how === "push") window.history.pushState(state, "");
  else window.history.replaceState(state, "");
}

const navStore = createPageStore<NavState>(start.nav);

window.addEventListener("popstate", () => {
  const entry = readEntry();
  // An entry of an earlier sign-in lies below every entry of this one: step up again without showing it.
  if (entry.signIn !== signIn) window.history.forward();
  else navStore.write(entry.nav);
});

export function currentNav(): NavState {
  return navStore.read();
}

/** Another thread of the same view in place of the open one: it takes the open one's entry. */
const switchesThread = (current: NavState, next: NavState) =>
  current.thread !== null && next.thread !== null && JSON.stringify(current.view) === JSON.stringify(next.view);

export function navigate(patch: NavPatch, options: { replace?: boolean } = {}): void {
  const current = navStore.read();
  const next: NavState = { ...current, ...patch };
  // Moving to another view closes the thread unless the patch names one.
  if ("view" in patch && !("thread" in patch)) next.thread = null;
  if (sameNav(next, current)) return;
  const { below, signIn: entrySignIn } = readEntry();
  // Threads opened one after another stack no entries: closing the last one then leads back to the view
  // itself, and the next Back leaves it instead of opening an earlier thread again.
  if (!options.replace && switchesThread(current, next) && below !== null) {
    writeEntry(next, below, "replace");
  } else if (!options.replace) {
    // The entry the page started on becomes this sign-in's once there is a place above it to come back from.
    if (entrySignIn === null) writeEntry(current, null, "replace");
    writeEntry(next, current, "push");
  } else if (below !== null && sameNav(next, below)) {
    // Back where the entry below is (a thread closed in the view it was opened from): step back to it.
    window.history.back();
  } else writeEntry(next, below, "replace");
  navStore.write(next);
}

export function goBack(fallback: NavPatch): void {
  if (readEntry().below !== null) window.history.back();
  else navigate(fallback, { replace: true });
}

export function resetNav(): void {
  writeEntry(DEFAULT_NAV, readEntry().below, "replace");
  navStore.write(DEFAULT_NAV);
}

/** A sign-in starts its own history, at home: nothing from before it is reached by Back. */
export function startSignInHistory(): void {
  signIn = newSignInMark();
  writeEntry(DEFAULT_NAV, null, "push");
  navStore.write(DEFAULT_NAV);
}

export function useNav(): NavState {
  return usePageStore(navStore);
}
