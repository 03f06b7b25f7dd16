// Where the focus goes when the element that held it leaves the page or is hidden. Left alone, it falls to
// the page itself, and a keyboard user's next Tab starts again from the top of the window.
import { useCallback, useEffect, useRef, useState } from "react";

/**
 * Whether nothing a person can see has the focus: it fell to the page itself, or it sits on an element that is
 * hidden now (a pane that the one-pane layout put away) or turned off.
 */
export function focusIsLost(doc: Document = document): boolean {
  const el = doc.activeElement;
  if (el === null || el === doc.body || el === doc.documentElement) return true;
  // A control turned off keeps the focus only until the browser next styles the page, then drops it.
  if (el instanceof HTMLElement && el.matches(":disabled")) return true;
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

const CONTROLS =
  'button:not(:disabled), [href], input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

const shown = (el: Element) =>
  !(el instanceof HTMLElement) || typeof el.checkVisibility !== "function" || el.checkVisibility();

/** Whether Tab can reach anything inside `el`: a control a person can see. */
export function holdsControl(el: Element): boolean {
  for (const control of el.querySelectorAll(CONTROLS)) if (shown(control)) return true;
  return false;
}

/** The first control inside `row`, else the first one after it inside `within`. */
function controlAt(row: Element, within: Element): Element | null {
  const controls = Array.from(within.querySelectorAll(CONTROLS)).filter(shown);
  return (
    controls.find((c) => row.contains(c)) ??
    controls.find((c) => row.compareDocumentPosition(c) & Node.DOCUMENT_POSITION_FOLLOWING) ??
    null
  );
}

/**
 * For a body whose rows change under the focus (a step replaces the pressed button, a decided row leaves the
 * list, a row moves to another list): when the focus is lost there, it goes to the first control of the row it
 * was in, else of the row now in that row's place, else to the next control after it, else to `fallback`'s
 * answer. A row is an item of a list (`li`), or the focused element itself outside one.
 */
export function useFocusKeeper(fallback: () => Element | null): (el: HTMLElement | null) => void {
  const fallbackNow = useRef(fallback);
  useEffect(() => {
    fallbackNow.current = fallback;
  });
  const stop = useRef<(() => void) | null>(null);
  return useCallback((body: HTMLElement | null) => {
    stop.current?.();
    stop.current = null;
    if (!body) return;
    let place: { row: Element; list: Element | null; index: number } | null = null;
    const remember = (event: Event) => {
      const target = event.target;
      if (!(target instanceof Element) || !body.contains(target) || target === body) {
        place = null;
        return;
      }
      const item = target.closest("li");
      const row = item && body.contains(item) ? item : target;
      const list = row.parentElement;
      place = { row, list, index: list ? Array.from(list.children).indexOf(row) : -1 };
    };
    // A press elsewhere puts the focus where the person chose, even on nothing.
    const pressed = (event: Event) => {
      if (!(event.target instanceof Node) || !body.contains(event.target)) place = null;
    };
    const restore = () => {
      if (!place || !focusIsLost(body.ownerDocument)) return;
      const { row, list, index } = place;
      let target: Element | null = null;
      if (row.isConnected && body.contains(row)) target = controlAt(row, body);
      else if (list?.isConnected && body.contains(list) && list.children.length > 0) {
        target = controlAt(list.children[Math.min(index, list.children.length - 1)], body);
      }
      if (!takeLostFocus(target)) takeLostFocus(fallbackNow.current());
    };
    const doc = body.ownerDocument;
    doc.addEventListener("focusin", remember);
    doc.addEventListener("pointerdown", pressed, true);
    const changes = new MutationObserver(restore);
    changes.observe(body, { childList: true, subtree: true, attributes: true, attributeFilter: ["disabled"] });
    stop.current = () => {
      doc.removeEventListener("focusin", remember);
      doc.removeEventListener("pointerdown", pressed, true);
      changes.disconnect();
    };
  }, []);
}
