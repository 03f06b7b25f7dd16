// Where the focus goes when the element that held it leaves the page or is hidden. Left alone, it falls to
// the page itself, and a keyboard user's next Tab starts again from the top of the window.
import { useCallback, useEffect, useRef, useState } from "react";
import { pressedSince, pressMark } from "./presses";

/** Whether a person can see `el`: neither it nor a box around it is hidden, inert or turned invisible. */
export function isShown(el: Element): boolean {
  if (el.closest("[inert]")) return false;
  if (!(el instanceof HTMLElement)) return true;
  if (typeof el.checkVisibility === "function") return el.checkVisibility({ visibilityProperty: true });
  // A page without it (the unit tests' document): its hidden boxes by their style.
  for (let box: Element | null = el; box; box = box.parentElement) {
    const style = getComputedStyle(box);
    if (style.display === "none" || style.visibility === "hidden") return false;
  }
  return true;
}

// What the focus can be put on, by the keyboard or by script: controls, and elements given a tab index
// (a status line or a title that stands where a control was).
const FOCUSABLE =
  'a[href], button, input:not([type="hidden"]), select, textarea, summary, [tabindex], [contenteditable="true"], [contenteditable=""]';

/** Whether `el` can hold the focus now: focusable, not turned off, and shown. */
export function canTakeFocus(el: Element): boolean {
  return el instanceof HTMLElement && el.matches(FOCUSABLE) && !el.matches(":disabled") && isShown(el);
}

/** `root` itself when it can take the focus, else the first element inside it that can. */
export function firstFocusable(root: Element): HTMLElement | null {
  if (canTakeFocus(root)) return root as HTMLElement;
  for (const el of root.querySelectorAll<HTMLElement>(FOCUSABLE)) if (canTakeFocus(el)) return el;
  return null;
}

/** The last element inside `root` that can take the focus, else `root` itself when it can. */
export function lastFocusable(root: Element): HTMLElement | null {
  const inside = root.querySelectorAll<HTMLElement>(FOCUSABLE);
  for (let i = inside.length - 1; i >= 0; i--) if (canTakeFocus(inside[i])) return inside[i];
  return canTakeFocus(root) ? (root as HTMLElement) : null;
}

// Where the page-wide rule last put the focus (focusRule.ts), until the person presses something: a place
// chosen for want of a better one, so a screen that then says where its focus belongs still gets it.
let handedOn: { el: Element; mark: number } | null = null;

/** Marks `el` as given the focus by the page-wide rule, not by the person or by a screen. */
export function markHandedOn(el: Element): void {
  handedOn = { el, mark: pressMark() };
}

/** Whether the focus is where the page-wide rule put it, and the person has pressed nothing since. */
export function focusIsHandedOn(doc: Document = document): boolean {
  return handedOn !== null && doc.activeElement === handedOn.el && !pressedSince(handedOn.mark);
}

/**
 * Whether nothing a person can see has the focus: it fell to the page itself, sits on an element that is
 * hidden now (a pane that the one-pane layout put away) or turned off, or waits where the page-wide rule
 * put it for want of a better place.
 */
export function focusIsLost(doc: Document = document): boolean {
  const el = doc.activeElement;
  if (el === null || el === doc.body || el === doc.documentElement) return true;
  // A control turned off keeps the focus only until the browser next styles the page, then drops it.
  if (el instanceof HTMLElement && el.matches(":disabled")) return true;
  return !isShown(el) || focusIsHandedOn(doc);
}

/** Gives the focus to `target` when the focus is lost; answers whether `target` has it now. */
export function takeLostFocus(target: Element | null | undefined): boolean {
  if (!(target instanceof HTMLElement) || !target.isConnected) return false;
  const doc = target.ownerDocument;
  if (target === doc.body || !focusIsLost(doc)) return false;
  target.focus();
  return doc.activeElement === target;
}

/**
 * For what takes the place of the focused element (a card's status line where its buttons were): a ref
 * that gives the element the focus when it appears after the caller's first render and finds the focus lost.
 * At the first render it does nothing, so a list that shows many such elements takes no focus.
 */
export function useFocusOnReplace(): (el: HTMLElement | null) => void {
  const rendered = useRef(false);
  useEffect(() => {
    rendered.current = true;
  }, []);
  return useCallback((el: HTMLElement | null) => {
    if (el && rendered.current) takeLostFocus(el);
  }, []);
}

/**
 * For the first element of a view that opens in place of another (a page's heading): a ref that gives it the
 * focus when it appears and finds the focus lost, so the keyboard goes on from there.
 */
export function useLandingFocus(): (el: HTMLElement | null) => void {
  return useCallback((el: HTMLElement | null) => {
    if (el) takeLostFocus(el);
  }, []);
}

/**
 * For a layer that opens over what opened it (a thread pane): when the layer goes and takes the focus with it,
 * the focus goes back to the element that had it when the layer opened, or, when that one is gone, to
 * `fallback`'s answer.
 */
export function useFocusReturn(fallback?: () => Element | null): void {
  // Read while rendering, before anything inside the layer takes the focus.
  const [opener] = useState(() => document.activeElement);
  const fallbackNow = useRef(fallback);
  useEffect(() => {
    fallbackNow.current = fallback;
  });
  useEffect(
    () => () => {
      if (!takeLostFocus(opener)) takeLostFocus(fallbackNow.current?.());
    },
    [opener],
  );
}

// What Tab stops at.
const TAB_STOPS =
  'a[href], button, input:not([type="hidden"]), select, textarea, summary, [tabindex]:not([tabindex="-1"]), [contenteditable="true"], [contenteditable=""]';

/** Whether Tab can reach anything inside `el`: a control a person can see that is not turned off. */
export function holdsControl(el: Element): boolean {
  for (const control of el.querySelectorAll(TAB_STOPS)) if (canTakeFocus(control)) return true;
  return false;
}
