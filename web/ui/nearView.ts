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
 * Calls `onMore` (in a queued draw) one piece after another while `more` holds and the end of what is
 * shown is near the view; `shown` changes with each piece drawn. Where nothing can tell what is in view,
 * every piece is drawn in turn.
 */
export function useMoreNearView(more: boolean, shown: number, onMore: () => void): MoreNearView {
  const endRef = useRef<HTMLSpanElement>(null);
  const scrollRoot = useContext(ScrollRootContext);
  const canTell = typeof IntersectionObserver !== "undefined";
  const [near, setNear] = useState(!canTell);
  // The end mark stays one element while more waits: it is told each time the mark comes near or leaves.
  useEffect(() => {
    const end = endRef.current;
    if (!more || !canTell || !end) return;
    const root = scrollRoot?.current ?? null;
    const observer = new IntersectionObserver((entries) => setNear(entries[entries.length - 1].isIntersecting), {
      root: root?.contains(end) ? root : null,
      rootMargin: AHEAD,
    });
    observer.observe(end);
    return () => {
      observer.disconnect();
      setNear(false);
    };
  }, [more, canTell, scrollRoot]);
  useEffect(() => {
    if (more && near) return queueDraw(onMore);
  }, [more, near, shown, onMore]);
  return { endRef: more ? endRef : null, near: more && near };
}
