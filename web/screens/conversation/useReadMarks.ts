// Read marks for what the user has seen: the newest service message, while the window has focus.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { useApi } from "../../data/app";
import { updateConversation } from "../../data/hooks";
import { noteReadMark } from "../../data/readMarks";
import { isLocalId } from "../../data/timeline";
import type { Id, Message } from "../../data/types";

/** The id of the newest message that is not an optimistic copy, or none. */
export function readUpTo(messages: readonly Message[]): number | null {
  for (let i = messages.length - 1; i >= 0; i--) if (!isLocalId(messages[i].id)) return messages[i].id;
  return null;
}

export function useReadMarks(conversationId: Id, upTo: number | null): void {
  const api = useApi();
  const queryClient = useQueryClient();
  useEffect(() => {
    if (upTo === null) return;
    const mark = () => {
      if (!document.hasFocus()) return;
      updateConversation(queryClient, conversationId, (c) => ({ ...c, unread_count: 0, last_read_message_id: upTo }));
      const sent = api.markRead(conversationId, upTo);
      noteReadMark(queryClient, conversationId, sent);
      void sent.catch(() => {});
    };
    mark();
    window.addEventListener("focus", mark);
    return () => window.removeEventListener("focus", mark);
  }, [api, queryClient, conversationId, upTo]);
}
