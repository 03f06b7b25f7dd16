// A conversation or a thread as a chat-style list: newest at the bottom, older pages as the user
// scrolls up, day dividers, grouped rows, and a way back down when news arrives out of sight. Only the
// rows near the view are in the document; a page of rows opens once the text of those in view is
// parsed, so that they show whole in the first frame that shows them.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useApp } from "../../data/app";
import { sameId } from "../../data/ids";
import { revealRowsOf } from "../../data/revealRow";
import type { Id, Message } from "../../data/types";
import { Icon } from "../../ui/Icon";
import { PendingTextContext } from "../../ui/pendingText";
import { groupTimeline, type GroupedRow } from "./groupTimeline";
import { LoadingSkeleton } from "./LoadingSkeleton";
import { estimateRow } from "./rowEstimate";
import { TimelineItem } from "./TimelineItem";
import { useKeyboardScroll } from "./useKeyboardScroll";
import { useRevealRows } from "./useRevealRows";
import { useTimelineView } from "./useTimelineView";

export interface TimelineListProps {
  messages: readonly Message[];
  hasMore: boolean;
  loadingOlder: boolean;
  onLoadOlder: () => unknown;
  onOpenThread?: (id: Id) => void;
  intro?: ReactNode;
  variant?: "conversation" | "thread";
  label: string;
  activeRootId?: Id | null;
  trailing?: ReactNode;
}

/** The top of the list (older pages' sentinel, or the intro) and the trailing row stand beside the rows. */
const TOP_KEY = "top";
const TRAILING_KEY = "trailing";
const TOP_PX = 50;
const TRAILING_PX = 64;
const ROW_PX = 60;

export function TimelineList({
  messages,
  hasMore,
  loadingOlder,
  onLoadOlder,
  onOpenThread,
  intro,
  variant = "conversation",
  label,
  activeRootId = null,
  trailing,
}: TimelineListProps) {
  const viewerId = useApp().session?.user.id;
  const rows = useMemo(() => groupTimeline(messages), [messages]);
  const isThread = variant === "thread";
  const hasTrailing = trailing !== undefined && trailing !== null && trailing !== false;
  const count = rows.length + 1 + (hasTrailing ? 1 : 0);
  const rowAt = (index: number): GroupedRow | undefined => rows[index - 1];
  const keyOf = (index: number) => (index === 0 ? TOP_KEY : (rowAt(index)?.message.id ?? TRAILING_KEY));
  const estimate = (index: number, width: number) => {
    const row = rowAt(index);
    if (!row) return index === 0 ? TOP_PX : TRAILING_PX;
    try {
      return estimateRow(row, width);
    } catch {
      // A message of an odd shape is its row's to show; here it takes a row's usual height.
      return ROW_PX;
    }
  };
  const newest = messages.length > 0 ? messages[messages.length - 1] : undefined;
  const view = useTimelineView({
    count,
    keyOf,
    estimate,
    last: newest?.id ?? null,
    lastIsOwn: newest !== undefined && sameId(newest.author?.id, viewerId),
    hasMore,
    onLoadOlder,
  });
  const { virtualizer } = view;
  // A flash of a row that is loaded but out of view brings it into view first.
  const rowsNow = useRef(rows);
  rowsNow.current = rows;
  useEffect(
    () =>
      revealRowsOf((id) => {
        const at = rowsNow.current.findIndex((row) => sameId(row.message.id, id));
        if (at >= 0) virtualizer.scrollToIndex(at + 1, { align: "center" });
        return at >= 0;
      }),
    [virtualizer],
  );
  const items = virtualizer.getVirtualItems();
  // Where the view stands, as the browser keeps it: never past the end of what it scrolls.
  const viewHeight = virtualizer.scrollRect?.height ?? 0;
  const viewTop = Math.max(0, Math.min(virtualizer.scrollOffset ?? 0, virtualizer.getTotalSize() - viewHeight));
  const pending = useRevealRows(rows.length === 0 || items.some((item) => item.index > 0 && item.index <= rows.length));
  const keyboardStop = useKeyboardScroll(view.scrollRef, view.scrollRef);

  // Which messages are unfolded, kept while their rows leave the document and come back.
  const [unfolded, setUnfolded] = useState<ReadonlySet<number>>(() => new Set());
  const { holdView } = view;
  const onFold = useCallback(
    (id: number, expanded: boolean) => {
      if (expanded) holdView();
      setUnfolded((old) => {
        const next = new Set(old);
        if (expanded) next.add(id);
        else next.delete(id);
        return next;
      });
    },
    [holdView],
  );

  const top = (
    <div className="msg-top" ref={view.topRef}>
      {hasMore ? <span className="msg-loading">{loadingOlder ? "Loading earlier messages" : ""}</span> : intro}
    </div>
  );
  const rootId = isThread && messages.length > 0 ? messages[0].id : null;

  return (
    <div className="msg-scroll-wrap">
      <div
        className={pending.revealed ? "msg-scroll" : "msg-scroll is-waiting"}
        role="log"
        aria-label={label}
        aria-live="off"
        aria-busy={!pending.revealed || undefined}
        tabIndex={keyboardStop}
        ref={view.scrollRef}
        onScroll={view.onScroll}
        onFocus={view.onFocus}
        onBlur={view.onBlur}
        onKeyDown={view.onKeyDown}
      >
        <div className={`msg-list msg-list-${variant}`}>
          <div className="msg-sizer" ref={virtualizer.containerRef}>
            {items.map((item) => {
              const row = rowAt(item.index);
              // Only the rows in view hold the page back: those beside it are parsed as they come.
              const inView = item.end > viewTop && item.start < viewTop + viewHeight;
              return (
                <PendingTextContext.Provider key={item.key} value={inView ? pending.context : null}>
                  <div className="msg-item" data-index={item.index} ref={virtualizer.measureElement}>
                    {item.index === 0 ? (
                      top
                    ) : row ? (
                      <TimelineItem
                        row={row}
                        isRoot={row.message.id === rootId}
                        replies={row.message.id === rootId ? rows.length - 1 : 0}
                        active={sameId(activeRootId, row.message.id)}
                        onOpenThread={onOpenThread}
                        expanded={unfolded.has(row.message.id)}
                        onFold={onFold}
                      />
                    ) : (
                      trailing
                    )}
                  </div>
                </PendingTextContext.Provider>
              );
            })}
          </div>
        </div>
      </div>
      {!pending.revealed && (
        <div className="pane-state msg-waiting" aria-hidden="true">
          <LoadingSkeleton />
        </div>
      )}
      {view.showJump && (
        <button type="button" className="jump-latest" onClick={view.jump}>
          <Icon name="arrowDown" size={15} />
          {view.jumpText}
        </button>
      )}
    </div>
  );
}
