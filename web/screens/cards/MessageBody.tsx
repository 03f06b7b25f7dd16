// The body area of a timeline row: a deleted mark, the card of the message's kind, or its Markdown.
import { Component, memo, type ReactNode } from "react";
import type { Message } from "../../data/types";
import { Markdown } from "../../ui/Markdown";
import { cardForKind } from "./cardForKind";
import { bodyOf } from "./payload";

interface BoundaryProps {
  fallback: ReactNode;
  children: ReactNode;
  /** A new copy of the message tries the card again. */
  message: Message;
}

/** A card that fails while it renders gives way to the body, so one odd message never breaks a timeline. */
class CardBoundary extends Component<BoundaryProps, { failed: boolean; message: Message }> {
  state = { failed: false, message: this.props.message };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  static getDerivedStateFromProps(props: BoundaryProps, state: { message: Message }) {
    return props.message !== state.message ? { failed: false, message: props.message } : null;
  }
  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

function chooseCard(message: Message) {
  try {
    return cardForKind(message);
  } catch {
    return null;
  }
}

export const MessageBody = memo(function MessageBody({ message }: { message: Message }) {
  if (message.deleted_at) return <p className="msg-deleted">This message was deleted.</p>;
  const body = <Markdown text={bodyOf(message)} />;
  const card = chooseCard(message);
  if (!card) return body;
  return (
    <CardBoundary message={message} fallback={body}>
      {card}
    </CardBoundary>
  );
});
