import { useEffect } from "react";
import { useConversations } from "../../data/hooks";
import { sameId } from "../../data/ids";
import { navigate } from "../../data/router";
import type { Id } from "../../data/types";
import { Button } from "../../ui/Button";
import { usePressMark } from "../../ui/presses";
import { ConversationPane } from "../conversation/ConversationPane";
import { PaneState } from "./PaneState";

/** The main pane of the view conversation: the conversation of the list, or why it cannot be shown. */
export function ConversationMain({ id }: { id: Id }) {
  const conversations = useConversations();
  // Opened now (keyed by the id), maybe shown only once the list has loaded.
  const openedAt = usePressMark();
  const conversation = conversations.data?.find((c) => sameId(c.id, id));
  // A conversation the user does not have (left, removed, or named by a stale place) goes home.
  const notTheirs = conversations.data !== undefined && !conversations.isError && !conversation;
  useEffect(() => {
    if (notTheirs) navigate({ view: { name: "home" } }, { replace: true });
  }, [notTheirs]);
  if (!conversation) {
    if (conversations.isError) {
      return (
        <PaneState>
          <p>Your conversations did not load.</p>
          <Button variant="secondary" size="md" onClick={() => void conversations.refetch()}>
            Try again
          </Button>
        </PaneState>
      );
    }
    return <div className="pane" />;
  }
  // Keyed by the conversation: another one starts with a fresh scroll position, composer and drop state.
  return <ConversationPane key={String(conversation.id)} conversation={conversation} openedAt={openedAt} />;
}
