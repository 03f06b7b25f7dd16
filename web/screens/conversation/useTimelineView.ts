// The view of a timeline: only the rows in and near what the list shows are in the document, each measured
// as it is drawn (a virtual list anchored at its end), so a conversation of any length costs the rows in
// view. On top of it, the list's own rules: it opens at its bottom and stays there while the user is,
// keeps what the view shows in place when older rows come in front, counts news that arrives while the
// user reads further up, brings the user's own message into view, and asks for older pages as the top
// comes near.
import {
  useVirtualizer,
  observeElementRect,
  type ReactVirtualizer,
  type VirtualItem,
  type Virtualizer,
} from "@tanstack/react-virtual";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type RefObject,
} from "react";
import {
  INITIAL_VIEW,
  jumpLabel,
  OLDER_PAGE_REACH_PX,
  STICK_DISTANCE_PX,
  viewAt,
  type ViewState,
} from "./timelineScroll";

/**
 * Rows drawn beyond each end of the view, so that they are measured before they come into it: up to this
 * many, as far as this reach. Ordinary rows fill the count within the reach; tall ones (a folded message
 * of a pasted table) stop at the reach, so that a channel of them opens on a few rows, not nineteen.
 */
const OVERSCAN_ROWS = 8;
const OVERSCAN_PX = 800;
/** The room above the first row and below the last. */
const LIST_PADDING = { start: 8, end: 12 };

export interface TimelineViewInput {
  count: number;
  keyOf: (index: number) => string | number;
  estimate: (index: number, width: number) => number;
  /** The newest message's id, and whether it is the user's own (something they just sent). */
  last: number | null;
  lastIsOwn: boolean;
  hasMore: boolean;
  onLoadOlder: () => unknown;
}

export interface TimelineView {
  scrollRef: RefObject<HTMLDivElement | null>;
  /** The ref of the top row's sentinel. */
  topRef: (el: HTMLDivElement | null) => void;
  virtualizer: ReactVirtualizer<HTMLDivElement, Element>;
  onScroll: () => void;
  /** Where the focus is within the list: its row stays drawn. */
  onFocus: (event: FocusEvent) => void;
  onBlur: (event: FocusEvent) => void;
  /** Home and End on the log itself: its first row and its last. */
  onKeyDown: (event: KeyboardEvent) => void;
  showJump: boolean;
  jumpText: string;
  jump: () => void;
  /** A row was unfolded: the view stays on it instead of following the end as it grows. */
  holdView: () => void;
}

const prefersReducedMotion = () =>
  typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

const distanceFromEnd = (el: HTMLElement) => el.scrollHeight - el.scrollTop - el.clientHeight;

/**
 * The scroll area's size as the virtual list reads it. Where no layout engine tells sizes (the unit tests'
 * page), every row is taken to be in view.
 */
function observeViewRect(
  instance: Virtualizer<HTMLDivElement, Element>,
  callback: (rect: { width: number; height: number }) => void,
) {
  if (typeof ResizeObserver === "undefined") {
    callback({ width: 1000, height: 1_000_000 });
    return;
  }
  return observeElementRect(instance, callback);
}

type Range = { startIndex: number; endIndex: number; overscan: number; count: number };

/**
 * The rows drawn: those in and near the view; the top row (the sentinel of older pages), so that its
 * nearness can be watched; and the row that holds the focus, so that scrolling away from it neither takes
 * the focus from it nor loses a screen reader's place.
 */
function rowsDrawn(range: Range, focused: number | null, sizeOf: (index: number) => number): number[] {
  let start = range.startIndex;
  for (let gap = 0; start > 0 && range.startIndex - start < range.overscan && gap < OVERSCAN_PX; start--)
    gap += sizeOf(start - 1);
  let end = range.endIndex;
  for (let gap = 0; end < range.count - 1 && end - range.endIndex < range.overscan && gap < OVERSCAN_PX; end++)
    gap += sizeOf(end + 1);
  const indexes: number[] = [];
  for (const extra of [0, focused]) if (extra !== null && extra < start) indexes.push(extra);
  for (let i = start; i <= end; i++) indexes.push(i);
  if (focused !== null && focused > end && focused < range.count) indexes.push(focused);
  return [...new Set(indexes)].sort((a, b) => a - b);
}

/**
 * Whether a change of a row's size moves the scroll with it, so that what the view shows stays put: a row
 * measured for the first time whose top is above the view, and a row wholly above the view whose size
 * changes (the day divider a row loses once older rows of its day come in front of it), whichever way the
 * reader last scrolled. A row across the top of the view grows below it and moves nothing.
 */
const keepsViewInPlace = (item: VirtualItem, _delta: number, instance: Virtualizer<HTMLDivElement, Element>) => {
  const offset = instance.scrollOffset ?? 0;
  return instance.itemSizeCache.has(item.key) ? item.end <= offset : item.start < offset;
};

/**
 * As rows come in front, the list keeps in place the row it finds at the top of the view. Never the top row:
 * that one stays the top whatever comes after it, so a view on it (the reader at the very top as an older
 * page lands) would stay there, above the page's rows, and the next page would load at once.
 */
const anchorsPastTopRow = new WeakSet<object>();
function anchorPastTopRow(instance: Virtualizer<HTMLDivElement, Element>) {
  if (anchorsPastTopRow.has(instance)) return;
  anchorsPastTopRow.add(instance);
  const itemAt = instance.getVirtualItemForOffset;
  instance.getVirtualItemForOffset = (offset) => {
    const item = itemAt(offset);
    return item && item.index > 0 ? item : (instance.measurementsCache[1] ?? item);
  };
}

type Key = string | number;

function indexOfKey(count: number, keyOf: (index: number) => Key, key: Key | null): number | null {
  for (let i = 0; key !== null && i < count; i++) if (keyOf(i) === key) return i;
  return null;
}

/** The index of the list item that holds `el`, or null. */
function itemIndexOf(el: EventTarget | null): number | null {
  const item = el instanceof Element ? el.closest<HTMLElement>("[data-index]") : null;
  return item ? Number(item.dataset.index) : null;
}

export function useTimelineView(input: TimelineViewInput): TimelineView {
  const scrollRef = useRef<HTMLDivElement>(null);
  // The top row comes and goes with the rows drawn: its nearness is watched whenever it is there.
  const [top, topRef] = useState<HTMLDivElement | null>(null);
  const width = useRef(0);
  // Whether the view follows the end as rows come and grow: while the user is at the bottom, and not
  // after they unfolded a row, until they scroll again.
  const [following, setFollowing] = useState(true);
  const [shown, setShown] = useState<ViewState>(INITIAL_VIEW);
  const stick = useRef(true);
  const lastId = useRef(input.last);
  const { count, keyOf, estimate } = input;
  // The row that holds the focus, by its key: its place changes as older rows come in front of it.
  const [focusedKey, setFocusedKey] = useState<Key | null>(null);
  const focused = indexOfKey(count, keyOf, focusedKey);

  // The list's own measures, for the rows drawn beside the view.
  const instance = useRef<Virtualizer<HTMLDivElement, Element> | null>(null);
  const virtualizer = useVirtualizer<HTMLDivElement, Element>({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: (index) => estimate(index, width.current),
    getItemKey: keyOf,
    overscan: OVERSCAN_ROWS,
    paddingStart: LIST_PADDING.start,
    paddingEnd: LIST_PADDING.end,
    rangeExtractor: (range: Range) =>
      rowsDrawn(range, focused, (i) => instance.current?.measurementsCache[i]?.size ?? estimate(i, width.current)),
    // Sizes and places are written to the rows as they are measured, in the frame that measures them:
    // a row's new size shows with every row after it already moved, never over them for a frame.
    directDomUpdates: true,
    anchorTo: "end",
    followOnAppend: following,
    scrollEndThreshold: following ? STICK_DISTANCE_PX : -1,
    // It opens at its end, its bottom rows drawn in its first render (the window's size holds any view),
    // so that they are on the page for whatever looks for them as it opens.
    initialOffset: (instance) => instance.getTotalSize(),
    initialRect: { width: window.innerWidth, height: window.innerHeight },
    // A list put away (the one-pane layout hides the conversation under a thread) measures nothing: it
    // keeps the rows it drew, so that they are there as it comes back, the one the focus goes back to too.
    observeElementRect: (instance, callback) =>
      observeViewRect(instance, (rect) => {
        if (rect.width === 0 && rect.height === 0) return;
        width.current = rect.width;
        callback(rect);
      }),
  });

  instance.current = virtualizer;
  virtualizer.shouldAdjustScrollPositionOnItemSizeChange = keepsViewInPlace;
  anchorPastTopRow(virtualizer);

  /** Reads where the view stands; `news`: the update brought a newer message. */
  const publish = useCallback((el: HTMLElement, news = false) => {
    const distance = distanceFromEnd(el);
    stick.current = distance < STICK_DISTANCE_PX;
    setShown((old) => {
      const next = viewAt(old, distance, news);
      return old.showJump === next.showJump && old.newCount === next.newCount ? old : next;
    });
  }, []);

  const onScroll = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    publish(el);
    setFollowing(stick.current);
  }, [publish]);

  // The first view is the bottom of the list, before anything paints.
  useLayoutEffect(() => {
    virtualizer.scrollToEnd();
  }, [virtualizer]);

  // A newer message: the user's own brings the view down to it; another's, out of sight, counts as news.
  const { last, lastIsOwn } = input;
  useLayoutEffect(() => {
    const el = scrollRef.current;
    const newest = last !== null && last !== lastId.current;
    lastId.current = last;
    if (!el || !newest) return;
    if (lastIsOwn && !stick.current) {
      setFollowing(true);
      virtualizer.scrollToEnd();
      stick.current = true;
      setShown(INITIAL_VIEW);
      return;
    }
    publish(el, true);
  }, [last, lastIsOwn, virtualizer, publish]);

  // Older pages while the top is within reach above the view.
  const { hasMore, onLoadOlder } = input;
  useEffect(() => {
    const root = scrollRef.current;
    if (!hasMore || !root || !top || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) void Promise.resolve(onLoadOlder()).catch(() => {});
      },
      { root, rootMargin: `${OLDER_PAGE_REACH_PX}px 0px 0px 0px` },
    );
    observer.observe(top);
    return () => observer.disconnect();
  }, [hasMore, onLoadOlder, count, top]);

  const jump = useCallback(() => {
    setFollowing(true);
    virtualizer.scrollToEnd({ behavior: prefersReducedMotion() ? "auto" : "smooth" });
    setShown((old) => ({ ...old, newCount: 0 }));
  }, [virtualizer]);

  const holdView = useCallback(() => setFollowing(false), []);
  // The browser's own Home and End scroll smoothly, and the list's first measures of the rows on the way
  // (moving the scroll so that what shows stays put) stop them half-way: the list takes the reader there
  // at once.
  const onKeyDown = useCallback(
    (event: KeyboardEvent) => {
      if (event.target !== scrollRef.current || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey)
        return;
      if (event.key === "Home") virtualizer.scrollToOffset(0);
      else if (event.key === "End") virtualizer.scrollToEnd();
      else return;
      event.preventDefault();
    },
    [virtualizer],
  );
  const onFocus = useCallback(
    (event: FocusEvent) => {
      const index = itemIndexOf(event.target);
      setFocusedKey(index === null ? null : keyOf(index));
    },
    [keyOf],
  );
  const onBlur = useCallback((event: FocusEvent) => {
    if (!(event.currentTarget as Node).contains(event.relatedTarget as Node | null)) setFocusedKey(null);
  }, []);

  return {
    scrollRef,
    topRef,
    virtualizer,
    onScroll,
    onFocus,
    onBlur,
    onKeyDown,
    showJump: shown.showJump,
    jumpText: jumpLabel(shown.newCount),
    jump,
    holdView,
  };
}
