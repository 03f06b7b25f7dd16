// One row of a timeline as the list draws it: the day divider before it, the message's row, and under a
// thread's root the count of its replies. Whether the message is unfolded is the list's to keep.
import { memo, useMemo } from "react";
import type { Id } from "../../data/types";
import { MessageFoldContext, type MessageFold } from "../../ui/messageFold";
import { DayDivider } from "./DayDivider";
import type { GroupedRow } from "./groupTimeline";
import { replyCountText } from "./ThreadLink";
import { TimelineRow } from "./TimelineRow";

export interface TimelineItemProps {
  row: Pick<GroupedRow, "message" | "continued" | "newDay">;
  /** The thread's root, drawn as such with the count of its replies under it. */
  isRoot: boolean;
  replies: number;
  active: boolean;
  onOpenThread?: (id: Id) => void;
  expanded: boolean;
  onFold: (id: number, expanded: boolean) => void;
}

export const TimelineItem = memo(function TimelineItem({
  row,
  isRoot,
  replies,
  active,
  onOpenThread,
  expanded,
  onFold,
}: TimelineItemProps) {
  const id = row.message.id;
  const fold = useMemo<MessageFold>(
    () => ({ expanded, setExpanded: (next) => onFold(id, next) }),
    [expanded, onFold, id],
  );
  return (
    <>
      {row.newDay && <DayDivider at={row.message.created_at} />}
      <MessageFoldContext.Provider value={fold}>
        <TimelineRow
          message={row.message}
          continued={row.continued}
          isRoot={isRoot}
          active={active}
          onOpenThread={onOpenThread}
        />
      </MessageFoldContext.Provider>
      {isRoot && replies > 0 && (
        <div className="thread-count">
          <span>{replyCountText(replies)}</span>
        </div>
      )}
    </>
  );
});
