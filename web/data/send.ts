// The send flow: an optimistic copy at once, the "on it" mark when Vek will answer, the post, the files the
// service did not keep, and no optimistic copy left behind whatever the outcome.
import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useCallback, useMemo } from "react";
import { useApp, useStillShownSession } from "./app";
import { useMembers } from "./hooks";
import { sameId } from "./ids";
import { anchorOnIt, clearOnIt, expectsAnswer, markOnIt } from "./onIt";
import { queryKeys } from "./queryKeys";
import { noteSkippedFiles } from "./skippedFiles";
import { nextLocalId, type Timeline } from "./timeline";
import { applyEventToTimelines, removeFromTimelines } from "./timelineEvents";
import type { Id, Message, PostedMessage } from "./types";

export interface MentionCandidate {
  id: Id;
  label: string;
  handle: string;
}

export const ASSISTANT_CANDIDATE: MentionCandidate = Object.freeze({ id: "vek", label: "Vek", handle: "Vek" });

/** Vek is already busy in the thread: its working card there still says so. */
export function isThreadWorking(queryClient: QueryClient, conversationId: Id, threadRootId: Id | null): boolean {
  if (threadRootId === null) return false;
  const timeline = queryClient.getQueryData<Timeline>(queryKeys.timeline(conversationId, threadRootId));
  return (timeline?.messages ?? []).some((m) => m.kind === "working" && m.payload?.state === "working");
}

export type Send = (body: string, files: File[]) => Promise<void>;

export const SIGNED_OUT_SEND_TEXT = "You were signed out before this was sent.";

export function useSend(conversationId: Id, threadRootId: Id | null, isDm = false): Send {
  const queryClient = useQueryClient();
  const { api, session } = useApp();
  const stillShown = useStillShownSession();
  const authorId = session?.user.id;
  const authorName = session?.user.display_name;

  return useCallback(
    async (body: string, files: File[]) => {
      if (authorId === undefined || authorName === undefined) throw new Error("useSend while signed out");
      // A send queued behind others may start after a sign-out, or another user's sign-in, whose token
      // it must never carry.
      if (!stillShown()) throw new Error(SIGNED_OUT_SEND_TEXT);
      const optimistic: Message = {
        id: nextLocalId(),
        conversation_id: conversationId,
        thread_root_id: threadRootId,
        author: { id: authorId, display_name: authorName },
        body,
        run_id: null,
        // The files as tiles at once; they can be opened once the service's copy stands in its place.
        attachments: files.map((f) => ({ filename: f.name, mime: f.type, bytes: f.size })),
        reply_count: 0,
        last_reply_at: null,
        created_at: new Date().toISOString(),
        edited_at: null,
        deleted_at: null,
        kind: "text",
        payload: null,
      };
      // A reply stands only in its thread; the root's reply count waits for the service's event.
      applyEventToTimelines(queryClient, { type: "message.created", message: optimistic }, authorId, {
        bumpRoots: false,
      });
      const token =
        expectsAnswer(body, { isDm, threadRootId }) && !isThreadWorking(queryClient, conversationId, threadRootId)
          ? markOnIt(queryClient, conversationId, threadRootId)
          : null;
      try {
        const posted = await api.postMessage(conversationId, { body, files, thread_root_id: threadRootId });
        // Signed out meanwhile: the answer belongs to no session now.
        if (!stillShown() || !session) return;
        noteSkippedFiles(session, posted.id, posted.skipped_files);
        if (token !== null)
          anchorOnIt(queryClient, conversationId, threadRootId, token, posted.thread_root_id ?? posted.id);
        const message: PostedMessage = { ...posted };
        delete message.skipped_files;
        applyEventToTimelines(queryClient, { type: "message.created", message }, authorId, { bumpRoots: false });
      } catch (error) {
        if (token !== null) clearOnIt(queryClient, conversationId, threadRootId, token);
        throw error;
      } finally {
        removeFromTimelines(queryClient, conversationId, optimistic.id);
      }
    },
    [api, queryClient, conversationId, threadRootId, isDm, session, authorId, authorName, stillShown],
  );
}

/** Whom the Composer can mention: Vek first, then every other member in the list's order. */
export function useMentionCandidates(): MentionCandidate[] {
  const { data: members } = useMembers();
  const userId = useApp().session?.user.id;
  return useMemo(() => {
    const others = (members ?? [])
      .filter((m) => !sameId(m.id, userId))
      .map((m) => ({ id: m.id, label: m.display_name, handle: m.display_name.trim().split(/\s+/)[0] ?? "" }));
    return [ASSISTANT_CANDIDATE, ...others];
  }, [members, userId]);
}
