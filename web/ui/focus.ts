// Where the focus goes when the element that held it leaves the page or is hidden. Left alone, it falls to
// the page itself, and a keyboard user's next Tab starts again from the top of the window.
import { useCallback, useEffect, useRef, useState } from "react";

/**
 * Whether nothing a person can see has the focus: it fell to the page itself, or it sits on an element that is
 * hidden now (a pane that the one-pane layout put away).
 */
export function focusIsLost(doc: Document = document): boolean {
  const el = doc.activeElement;
  if (el === null || el === doc.body || el === doc.documentElement) return true;
  return el instanceof HTMLElement && typeof el.checkVisibility === "function" && !el.checkVisibility();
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
