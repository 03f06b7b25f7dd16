// Binds the scroll rules of timelineScroll.ts to the list's elements: corrections before paint, the
// bottom kept while content grows, and older pages asked for as the top comes near.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { afterEachDraw } from "../../ui/drawQueue";
import {
  initialScrollState,
  jumpLabel,
  layoutStep,
  OLDER_PAGE_REACH_PX,
  scrollStep,
  type ScrollState,
} from "./timelineScroll";

export interface TimelineScrollInput {
  first: number | null;
  drawnFirst: number | null;
  last: number | null;
  lastIsOwn: boolean;
  /** Changes whenever the messages do. */
  version: unknown;
  count: number;
  hasMore: boolean;
  onLoadOlder: () => unknown;
}

export interface TimelineScroll {
  scrollRef: RefObject<HTMLDivElement | null>;
  listRef: RefObject<HTMLDivElement | null>;
  topRef: RefObject<HTMLDivElement | null>;
  onScroll: () => void;
  showJump: boolean;
  jumpText: string;
  jump: () => void;
}

// The list's own height keeps its fractions, where the scroll height is rounded: a page put in front
// is then made up for to the fraction of a pixel.
const contentHeight = (list: HTMLElement) => list.getBoundingClientRect().height;

/** The row at the top of the view and how far below the view's top it starts (rows are in order). */
function rowAtTop(el: HTMLElement): { row: Element; top: number } | null {
  const rows = el.querySelectorAll("article.msg");
  const viewTop = el.getBoundingClientRect().top;
  let low = 0;
  let high = rows.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (rows[mid].getBoundingClientRect().bottom > viewTop) high = mid;
    else low = mid + 1;
  }
  return low < rows.length ? { row: rows[low], top: rows[low].getBoundingClientRect().top - viewTop } : null;
}

const prefersReducedMotion = () =>
  typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
const toTheEnd = (el: HTMLElement) =>
  el.scrollTo({ top: el.scrollHeight, behavior: prefersReducedMotion() ? "auto" : "smooth" });

export function useTimelineScroll(input: TimelineScrollInput): TimelineScroll {
  const scrollRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const topRef = useRef<HTMLDivElement>(null);
  const state = useRef<ScrollState>(initialScrollState(input.last));
  // Where the row at the top of the view stood when the user last scrolled, so that what grows above it
  // later (rows drawn above, a body drawn a moment after its row, a picture) leaves it in place. It is
  // not taken again after a correction of ours: the scroll position is whole pixels, and the fractions
  // lost by each correction would add up. A position other than the last one known means the user
  // scrolled since, even before the scroll event came: then the view they chose is taken as it is.
  const anchor = useRef<{ row: Element; top: number } | null>(null);
  const knownTop = useRef<number | null>(null);
  // A jump to the latest scrolls smoothly. Until it arrives, or the user turns back up, nothing of ours
  // sets the position, which would end the animation half-way; content that grows meanwhile moves its
  // target instead. The last position seen on the way, while it runs.
  const jumping = useRef<number | null>(null);
  const scrollTo = useCallback((el: HTMLElement, top: number) => {
    el.scrollTop = top;
    knownTop.current = el.scrollTop;
  }, []);
  const takeAnchor = useCallback(() => {
    const el = scrollRef.current;
    anchor.current = el && !state.current.stick ? rowAtTop(el) : null;
    if (el) knownTop.current = el.scrollTop;
  }, []);
  const keepAnchor = useCallback(() => {
    const el = scrollRef.current;
    const held = anchor.current;
    if (!el || state.current.stick || jumping.current !== null) return;
    if (!held?.row.isConnected || el.scrollTop !== knownTop.current) return takeAnchor();
    const moved = held.row.getBoundingClientRect().top - el.getBoundingClientRect().top - held.top;
    if (Math.abs(moved) >= 0.5) scrollTo(el, el.scrollTop + moved);
  }, [scrollTo, takeAnchor]);
  const [shown, setShown] = useState({ showJump: false, newCount: 0 });

  const publish = useCallback((next: ScrollState) => {
    state.current = next;
    setShown((old) =>
      old.showJump === next.showJump && old.newCount === next.newCount
        ? old
        : { showJump: next.showJump, newCount: next.newCount },
    );
  }, []);

  const onScroll = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    const next = scrollStep(state.current, el);
    if (jumping.current !== null) jumping.current = next.stick || el.scrollTop < jumping.current ? null : el.scrollTop;
    publish(next);
    if (jumping.current === null && el.scrollTop !== knownTop.current) takeAnchor();
  }, [publish, takeAnchor]);

  // A position other than the last one known is the user's, and its scroll event may still be on its way:
  // it is taken as that event would take it before anything of ours moves the view, or a draw in between
  // would bring a view just scrolled up back to the bottom. Answers whether the user scrolled.
  const catchUpWithUser = useCallback((): boolean => {
    const el = scrollRef.current;
    if (!el || el.scrollTop === knownTop.current) return false;
    onScroll();
    return true;
  }, [onScroll]);

  const { first, drawnFirst, last, lastIsOwn, version } = input;
  useLayoutEffect(() => {
    const el = scrollRef.current;
    const list = listRef.current;
    if (!el || !list) return;
    const userScrolled = catchUpWithUser();
    const { state: next, move } = layoutStep(state.current, {
      first,
      drawnFirst,
      last,
      lastIsOwn,
      height: contentHeight(list),
    });
    if (move?.kind === "keep") scrollTo(el, el.scrollTop + move.by);
    else if (move?.kind === "bottom") scrollTo(el, el.scrollHeight);
    publish(next);
    if (userScrolled || !anchor.current) takeAnchor();
    else keepAnchor();
  }, [first, drawnFirst, last, lastIsOwn, version, publish, scrollTo, keepAnchor, takeAnchor, catchUpWithUser]);

  // Pictures, cards, opening steps and bodies drawn late grow the content after the layout: keep the bottom
  // in view, or the row at the top of the view where it stood.
  useEffect(() => {
    const el = scrollRef.current;
    const list = listRef.current;
    if (!el || !list || typeof ResizeObserver === "undefined") return;
    const follow = () => {
      catchUpWithUser();
      if (jumping.current !== null) toTheEnd(el);
      else if (state.current.stick) scrollTo(el, el.scrollHeight);
      else keepAnchor();
      state.current = { ...state.current, lastHeight: contentHeight(list) };
    };
    const observer = new ResizeObserver(follow);
    observer.observe(list);
    observer.observe(el);
    const stopFollowingDraws = afterEachDraw(follow);
    return () => {
      observer.disconnect();
      stopFollowingDraws();
    };
  }, [scrollTo, keepAnchor, catchUpWithUser]);

  const { hasMore, onLoadOlder, count } = input;
  useEffect(() => {
    const root = scrollRef.current;
    const top = topRef.current;
    if (!hasMore || !root || !top || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) void Promise.resolve(onLoadOlder()).catch(() => {});
      },
      { root, rootMargin: `${OLDER_PAGE_REACH_PX}px 0px 0px 0px` },
    );
    observer.observe(top);
    return () => observer.disconnect();
  }, [hasMore, onLoadOlder, count]);

  const jump = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    jumping.current = el.scrollTop;
    anchor.current = null;
    toTheEnd(el);
    publish({ ...state.current, newCount: 0 });
  }, [publish]);

  return {
    scrollRef,
    listRef,
    topRef,
    onScroll,
    showJump: shown.showJump,
    jumpText: jumpLabel(shown.newCount),
    jump,
  };
}
