// A card shows its decision as soon as the request succeeds: the changed copy of its message goes
// through the same cache update as a realtime frame, so every copy on screen takes it, and the
// service's next update replaces it.
import { useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";
import { useApp, useStillShownSession } from "../../data/app";
import { applyEventToTimelines, findCachedMessage } from "../../data/timelineEvents";
import type { Id, Message } from "../../data/types";
import { isPayloadObject, type PayloadObject } from "./payload";

export interface MessagePatch {
  patch: (message: Message) => void;
  /** Changes payload fields of the freshest cached copy of the message (the given one when none is cached). */
  patchPayload: (message: Message, changes: PayloadObject) => void;
  /**
   * Changes payload fields of every cached copy of a message decided away from its card (the Approvals
   * page); a message that no timeline holds loads as the service has it.
   */
  patchCachedPayload: (conversationId: Id, messageId: number, changes: PayloadObject) => void;
}

export function useMessagePatch(): MessagePatch {
  const queryClient = useQueryClient();
  const viewerId = useApp().session?.user.id ?? "";
  // An answer that comes after a sign-out patches nothing.
  const stillShown = useStillShownSession();
  const patch = useCallback(
    (message: Message) => {
      if (!stillShown()) return;
      applyEventToTimelines(queryClient, { type: "message.updated", message }, viewerId);
    },
    [queryClient, viewerId, stillShown],
  );
  const withChanges = useCallback(
    (base: Message, changes: PayloadObject) => {
      const payload = isPayloadObject(base.payload) ? base.payload : {};
      patch({ ...base, payload: { ...payload, ...changes } });
    },
    [patch],
  );
  const patchPayload = useCallback(
    (message: Message, changes: PayloadObject) =>
      // An update of the service that came in while the request ran is kept; only these fields change.
      withChanges(findCachedMessage(queryClient, message.conversation_id, message.id) ?? message, changes),
    [queryClient, withChanges],
  );
  const patchCachedPayload = useCallback(
    (conversationId: Id, messageId: number, changes: PayloadObject) => {
      const cached = findCachedMessage(queryClient, conversationId, messageId);
      if (cached) withChanges(cached, changes);
    },
    [queryClient, withChanges],
  );
  return { patch, patchPayload, patchCachedPayload };
}
