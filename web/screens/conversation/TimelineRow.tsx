// One message of a timeline: avatar or hover time, author and time, body, files, and its thread.
import { memo } from "react";
import type { Id, Message } from "../../data/types";
import { isLocalId } from "../../data/timeline";
import { PersonAvatar } from "../../ui/Avatars";
import { formatDateTime, formatTime } from "../../ui/format";
import { ErrorBoundary } from "../../ui/ErrorBoundary";
import { useFocusOnReplace } from "../../ui/focus";
import { Icon } from "../../ui/Icon";
import { MessageBody } from "../cards/MessageBody";
import { hoverTime } from "./groupTimeline";
import { RowFallback } from "./RowFallback";
import { RowFiles } from "./RowFiles";
import { SkippedFilesNote } from "./SkippedFilesNote";
import { ThreadLink } from "./ThreadLink";

export interface TimelineRowProps {
  message: Message;
  continued: boolean;
  isRoot: boolean;
  active: boolean;
  /** Opens the thread of a message; none hides thread links and reply actions. */
  onOpenThread?: (id: Id) => void;
}

function RowContent({ message, continued, isRoot, active, onOpenThread }: TimelineRowProps) {
  const name = message.author ? message.author.display_name : "Vek";
  const time = formatTime(message.created_at);
  // Drawn at full strength and said in words, so every text of the row keeps its contrast.
  const sending = isLocalId(message.id);
  const sendingMark = <span className="msg-sending">Sending</span>;
  const canReply = onOpenThread !== undefined && message.thread_root_id === null && message.author !== null && !isRoot;
  const classes = [
    "msg",
    continued ? "msg-continued" : "",
    message.author ? "msg-person" : "msg-vek",
    `kind-${message.kind}`,
    isRoot ? "msg-root" : "",
    active ? "is-thread-open" : "",
    sending ? "is-sending" : "",
  ]
    .filter(Boolean)
    .join(" ");
  const open = onOpenThread ? () => onOpenThread(message.id) : undefined;
  // The first reply puts the summary where "Reply in thread" was: a focus left on that button goes on to it.
  const summaryRef = useFocusOnReplace();

  return (
    <article className={classes} aria-label={`${name}, ${time}${sending ? ", sending" : ""}`} data-id={message.id}>
      <div className="msg-gutter">
        {continued ? (
          <time className="msg-hover-time" dateTime={message.created_at}>
            {hoverTime(time)}
          </time>
        ) : (
          <PersonAvatar author={message.author} size={36} />
        )}
      </div>
      <div className="msg-main">
        {!continued && (
          <header className="msg-head">
            <span className="msg-author">{name}</span>
            <time className="msg-time" dateTime={message.created_at} title={formatDateTime(message.created_at)}>
              {time}
            </time>
            {sending && sendingMark}
          </header>
        )}
        <MessageBody message={message} />
        {sending && continued && sendingMark}
        {message.attachments.length > 0 && <RowFiles attachments={message.attachments} />}
        <SkippedFilesNote messageId={message.id} />
        {message.reply_count > 0 && open && !isRoot && (
          <ThreadLink count={message.reply_count} lastReplyAt={message.last_reply_at} onOpen={open} ref={summaryRef} />
        )}
      </div>
      {canReply && message.reply_count === 0 && open && (
        <div className="msg-actions">
          <button
            type="button"
            className="icon-btn"
            aria-label="Reply in thread"
            title="Reply in thread"
            onClick={open}
          >
            <Icon name="thread" size={16} />
          </button>
        </div>
      )}
    </article>
  );
}

// A row that fails anywhere while it renders (its name, its files, its card) stays one row showing its
// text, and the timeline keeps every other row; a new copy of the message tries the row again. Props are
// compared one by one, so a row re-renders only when its own message or place changes.
export const TimelineRow = memo(function TimelineRow(props: TimelineRowProps) {
  return (
    <ErrorBoundary resetKey={props.message} fallback={<RowFallback message={props.message} />}>
      <RowContent {...props} />
    </ErrorBoundary>
  );
});
