// A timeline row whose own parts failed to render: the message's text and nothing that could fail again.
import type { Message } from "../../data/types";
import { formatTime } from "../../ui/format";
import { PlainText } from "../../ui/PlainText";
import { bodyOf } from "../cards/payload";

function labelOf(message: Message): string {
  const author: unknown = message.author;
  const given = author && typeof author === "object" ? (author as { display_name?: unknown }).display_name : null;
  const name = author ? (typeof given === "string" ? given : "") : "Vek";
  let time = "";
  try {
    time = formatTime(message.created_at);
  } catch {
    // The time is left out: it may be what failed.
  }
  return [name, time].filter(Boolean).join(", ");
}

export function RowFallback({ message }: { message: Message }) {
  return (
    <article className="msg" aria-label={labelOf(message)} data-id={String(message.id)}>
      <div className="msg-gutter" />
      <div className="msg-main">
        {message.deleted_at ? (
          <p className="msg-deleted">This message was deleted.</p>
        ) : (
          <PlainText text={bodyOf(message)} />
        )}
      </div>
    </article>
  );
}
