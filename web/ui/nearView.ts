// Long message text is put on the page only as far as the reader comes near it: what is drawn ends in a
// mark, and when that mark comes within a view's height of what the list shows, the next piece is drawn.
// So a channel of long messages costs the rows in view, not the whole of every body.
import { createContext, useContext, useEffect, useRef, useState, type RefObject } from "react";
import { queueDraw } from "./drawQueue";

/**
 * The scrolling element that message text is shown in, when there is one: nearness is measured against
 * what it shows, since the page's own view does not see past its edges.
 */
export const ScrollRootContext = createContext<RefObject<HTMLElement | null> | null>(null);

/** How far beyond what is shown, above and below, text is drawn ahead of the reader. */
const AHEAD = "100% 0px 100% 0px";

export interface MoreNearView {
  /** The ref of the end mark to draw, or null when nothing waits. */
  endRef: RefObject<HTMLSpanElement | null> | null;
  /** Whether the end is near the view, so that more is on its way. */
  near: boolean;
}

/**
 * Calls `onMore` (in a queued draw) each time the end of what is shown comes near the view, while `more`
 * holds; `shown` changes with each piece drawn. Where nothing can tell what is in view, every piece is
 * drawn in turn.
 */
export function useMoreNearView(more: boolean, shown: number, onMore: () => void): MoreNearView {
  const endRef = useRef<HTMLSpanElement>(null);
  const scrollRoot = useContext(ScrollRootContext);
  const [near, setNear] = useState(typeof IntersectionObserver === "undefined");
  useEffect(() => {
    if (!more) return;
    if (typeof IntersectionObserver === "undefined") return queueDraw(onMore);
    const end = endRef.current;
    if (!end) return;
    let cancelDraw: (() => void) | null = null;
    const root = scrollRoot?.current ?? null;
    const observer = new IntersectionObserver(
      (entries) => {
        const nearNow = entries.some((e) => e.isIntersecting);
        setNear(nearNow);
        if (nearNow && !cancelDraw) cancelDraw = queueDraw(onMore);
      },
      { root: root?.contains(end) ? root : null, rootMargin: AHEAD },
    );
    observer.observe(end);
    return () => {
      observer.disconnect();
      cancelDraw?.();
    };
  }, [more, shown, onMore, scrollRoot]);
  return { endRef: more ? endRef : null, near: more && near };
}
