// The body area of a timeline row: a deleted mark, the card of the message's kind, or its Markdown.
import { memo } from "react";
import type { Message } from "../../data/types";
import { ErrorBoundary } from "../../ui/ErrorBoundary";
import { Markdown } from "../../ui/Markdown";
import { PlainText } from "../../ui/PlainText";
import { cardForKind } from "./cardForKind";
import { bodyOf } from "./payload";

function chooseCard(message: Message) {
  try {
    return cardForKind(message);
  } catch {
    return null;
  }
}

// A card that fails while it renders gives way to the body, and a body that fails to its plain text, so
// one odd message never breaks a timeline. A new copy of the message tries again.
export const MessageBody = memo(function MessageBody({ message }: { message: Message }) {
  if (message.deleted_at) return <p className="msg-deleted">This message was deleted.</p>;
  const text = bodyOf(message);
  const body = <Markdown text={text} />;
  const card = chooseCard(message);
  return (
    <ErrorBoundary resetKey={message} fallback={<PlainText text={text} />}>
      {card ? (
        <ErrorBoundary resetKey={message} fallback={body}>
          {card}
        </ErrorBoundary>
      ) : (
        body
      )}
    </ErrorBoundary>
  );
});
