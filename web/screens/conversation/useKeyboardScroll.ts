// A scrolling list with nothing to Tab to inside (a thread's replies, a conversation of plain text) is a Tab
// stop itself, so the arrow and page keys can scroll it; with a control inside, Tab reaches and scrolls to
// those instead, and the list stays out of the way.
import { useEffect, useState, type RefObject } from "react";
import { holdsControl } from "../../ui/focus";

export function useKeyboardScroll(
  scrollRef: RefObject<HTMLElement | null>,
  listRef: RefObject<HTMLElement | null>,
): 0 | -1 {
  const [tabIndex, setTabIndex] = useState<0 | -1>(-1);
  useEffect(() => {
    const el = scrollRef.current;
    const list = listRef.current;
    if (!el || !list) return;
    const judge = () => setTabIndex(el.scrollHeight > el.clientHeight + 1 && !holdsControl(list) ? 0 : -1);
    judge();
    // Rows drawn a piece at a time change the list many times a frame; judging reads the whole list, once
    // a frame is enough.
    let frame: number | null = null;
    const judgeSoon = () => {
      frame ??= requestAnimationFrame(() => {
        frame = null;
        judge();
      });
    };
    const changes = new MutationObserver(judgeSoon);
    changes.observe(list, { childList: true, subtree: true });
    const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(judge);
    sizes?.observe(el);
    sizes?.observe(list);
    // The window's width decides what shows (a row's reply action is gone in the one-pane layout).
    window.addEventListener("resize", judge);
    return () => {
      changes.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
      sizes?.disconnect();
      window.removeEventListener("resize", judge);
    };
  }, [scrollRef, listRef]);
  return tabIndex;
}
