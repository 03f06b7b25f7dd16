import { Fragment, memo } from "react";
import { sameId } from "../../data/ids";
import type { Id } from "../../data/types";
import { DayDivider } from "./DayDivider";
import type { GroupedRow } from "./groupTimeline";
import { replyCountText } from "./ThreadLink";
import { TimelineRow } from "./TimelineRow";

export interface TimelineChunkProps {
  rows: readonly GroupedRow[];
  /** The thread's root, drawn as such with the reply count under it; none in a conversation. */
  rootId: number | null;
  replies: number;
  activeRootId: Id | null;
  onOpenThread?: (id: Id) => void;
}

function TimelineChunkRows({ rows, rootId, replies, activeRootId, onOpenThread }: TimelineChunkProps) {
  return (
    <div className="msg-chunk">
      {rows.map((row) => {
        const isRoot = row.message.id === rootId;
        return (
          <Fragment key={row.message.id}>
            {row.newDay && <DayDivider at={row.message.created_at} />}
            <TimelineRow
              message={row.message}
              continued={row.continued}
              isRoot={isRoot}
              active={sameId(activeRootId, row.message.id)}
              onOpenThread={onOpenThread}
            />
            {isRoot && replies > 0 && (
              <div className="thread-count">
                <span>{replyCountText(replies)}</span>
              </div>
            )}
          </Fragment>
        );
      })}
    </div>
  );
}

const sameRows = (a: readonly GroupedRow[], b: readonly GroupedRow[]) =>
  a.length === b.length &&
  a.every((row, i) => row.message === b[i].message && row.continued === b[i].continued && row.newDay === b[i].newDay);

/** A run of rows that renders again only when one of its own rows changed. */
export const TimelineChunk = memo(
  TimelineChunkRows,
  (before, after) =>
    sameRows(before.rows, after.rows) &&
    before.rootId === after.rootId &&
    before.replies === after.replies &&
    before.activeRootId === after.activeRootId &&
    before.onOpenThread === after.onOpenThread,
);
