// A conversation or a thread as a chat-style list: newest at the bottom, older pages as the user
// scrolls up, day dividers, grouped rows, and a way back down when news arrives out of sight.
import { useMemo, type ReactNode } from "react";
import { useApp } from "../../data/app";
import { sameId } from "../../data/ids";
import type { Id, Message } from "../../data/types";
import { Icon } from "../../ui/Icon";
import { ScrollRootContext } from "../../ui/nearView";
import { groupTimeline } from "./groupTimeline";
import { TimelineChunk } from "./TimelineChunk";
import { useTimelineChunks } from "./useTimelineChunks";
import { useKeyboardScroll } from "./useKeyboardScroll";
import { useTimelineScroll } from "./useTimelineScroll";
import { useRowsDrawnLate } from "./useRowsDrawnLate";

/** The chunks without the rows that wait to be drawn: those from `front` up to `drawnFrom`. */
function drawnChunks<C extends { rows: readonly unknown[] }>(chunks: C[], front: number, drawnFrom: number): C[] {
  if (drawnFrom === 0) return chunks;
  const out: C[] = [];
  let start = 0;
  for (const chunk of chunks) {
    const end = start + chunk.rows.length;
    const rows = chunk.rows.filter((_, i) => start + i < front || start + i >= drawnFrom);
    if (rows.length > 0) out.push(rows.length === chunk.rows.length ? chunk : { ...chunk, rows });
    start = end;
  }
  return out;
}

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
  const chunks = useTimelineChunks(rows);
  const rootId = isThread && messages.length > 0 ? messages[0].id : null;
  // In a thread the root stays first: older replies are put in front of the replies, behind it.
  const front = isThread ? 1 : 0;
  const drawnFrom = useRowsDrawnLate(rows, front);
  const frontRow = messages[front];
  const newest = messages.length > 0 ? messages[messages.length - 1] : undefined;
  const scroll = useTimelineScroll({
    first: frontRow?.id ?? null,
    drawnFirst: drawnFrom > 0 ? rows[drawnFrom].message.id : (frontRow?.id ?? null),
    last: newest?.id ?? null,
    lastIsOwn: newest !== undefined && sameId(newest.author?.id, viewerId),
    version: messages,
    count: messages.length,
    // Older pages are asked for only once the rows of this one are all drawn.
    hasMore: hasMore && drawnFrom === 0,
    onLoadOlder,
  });

  const keyboardStop = useKeyboardScroll(scroll.scrollRef, scroll.listRef);

  return (
    <div className="msg-scroll-wrap">
      <div
        className="msg-scroll"
        role="log"
        aria-label={label}
        aria-live="off"
        aria-busy={drawnFrom > 0 || undefined}
        tabIndex={keyboardStop}
        ref={scroll.scrollRef}
        onScroll={scroll.onScroll}
      >
        <div className={`msg-list msg-list-${variant}`} ref={scroll.listRef}>
          <div className="msg-top" ref={scroll.topRef}>
            {hasMore || drawnFrom > 0 ? (
              <span className="msg-loading">{loadingOlder ? "Loading earlier messages" : ""}</span>
            ) : (
              intro
            )}
          </div>
          <div className="msg-rows">
            <ScrollRootContext.Provider value={scroll.scrollRef}>
              {drawnChunks(chunks, front, drawnFrom).map((chunk) => (
                <TimelineChunk
                  key={chunk.key}
                  rows={chunk.rows}
                  rootId={rootId}
                  replies={isThread ? rows.length - 1 : 0}
                  activeRootId={activeRootId}
                  onOpenThread={onOpenThread}
                />
              ))}
            </ScrollRootContext.Provider>
          </div>
          {trailing}
        </div>
      </div>
      {scroll.showJump && (
        <button type="button" className="jump-latest" onClick={scroll.jump}>
          <Icon name="arrowDown" size={15} />
          {scroll.jumpText}
        </button>
      )}
    </div>
  );
}
