// The realtime dispatch of the full shell: frames of the joined conversations into the cached timelines,
// the unread counts and desktop notifications; a refetch of what may have been missed after a reconnection.
import type { QueryClient, QueryKey } from "@tanstack/react-query";
import { useEffect, useMemo, useRef, useState } from "react";
import { notifyUser } from "../desktop/bridge";
import type { ApiClient } from "./api";
import { useApp } from "./app";
import { invalidateOnApproval } from "./approvals";
import type { CableStatus, RealtimeFrame } from "./cable";
import { fetchTimeline, updateConversation, useConversations } from "./hooks";
import { sameId } from "./ids";
import { messageNotification, shouldNotify } from "./notifyRules";
import { queryKeys } from "./queryKeys";
import { currentNav } from "./router";
import { isVisibleTo, scopeFromKey, type Timeline } from "./timeline";
import { applyEventToTimelines, findCachedMessage } from "./timelineEvents";
import type { Conversation, Id, User } from "./types";

export function handleFrame(queryClient: QueryClient, frame: RealtimeFrame, user: User): void {
  const m = frame.message;
  applyEventToTimelines(queryClient, frame, user.id);
  invalidateOnApproval(queryClient, frame);
  if (frame.type !== "message.created") return;
  // A private answer for someone else counts as unread nowhere and is never announced.
  if (!isVisibleTo(m, user.id)) return;
  const list = queryClient.getQueryData<Conversation[]>(queryKeys.conversations);
  const conversation = list?.find((c) => sameId(c.id, m.conversation_id));
  const nav = currentNav();
  const focused = document.hasFocus();
  const own = sameId(m.author?.id, user.id);

  const lookingAtIt = focused && nav.view.name === "conversation" && sameId(nav.view.id, m.conversation_id);
  if (conversation && m.thread_root_id === null && !own && !lookingAtIt) {
    updateConversation(queryClient, conversation.id, (c) => ({
      ...c,
      unread_count: c.unread_count + 1,
      last_message_id: m.id,
    }));
  }

  if (focused) return;
  const rootAuthorId =
    m.thread_root_id !== null
      ? (findCachedMessage(queryClient, m.conversation_id, Number(m.thread_root_id))?.author?.id ?? null)
      : null;
  if (conversation && shouldNotify(m, conversation, user, rootAuthorId)) {
    const { title, body } = messageNotification(m, conversation);
    void notifyUser(title, body);
  }
}

/** The timeline keeps what it holds and carries the failure, so its pane can say it did not refresh. */
export function noteRefreshFailed(queryClient: QueryClient, key: QueryKey, error: unknown): void {
  const query = queryClient.getQueryCache().find<Timeline>({ queryKey: key, exact: true });
  if (!query) return;
  const failure = error instanceof Error ? error : new Error(String(error));
  query.setState({
    status: "error",
    error: failure,
    errorUpdateCount: query.state.errorUpdateCount + 1,
    errorUpdatedAt: Date.now(),
    fetchFailureCount: query.state.fetchFailureCount + 1,
    fetchFailureReason: failure,
  });
}

/**
 * Every cached timeline fetched again; a failure leaves that timeline as it was and marks it. An answer
 * that comes when `stillCurrent` says the session it was asked for has ended changes nothing.
 */
export function refetchTimelines(
  api: ApiClient,
  queryClient: QueryClient,
  viewerId: Id,
  stillCurrent: () => boolean,
): void {
  for (const [key] of queryClient.getQueriesData<Timeline>({ queryKey: queryKeys.timelineAll })) {
    if (key.length !== 3) continue;
    const conversationId = key[1] as Id;
    const scope = scopeFromKey(key[2] as Id, viewerId);
    fetchTimeline(api, queryClient, conversationId, scope.threadRootId, scope).then(
      (timeline) => {
        if (stillCurrent()) queryClient.setQueryData<Timeline>(key, timeline);
      },
      (error: unknown) => {
        if (stillCurrent()) noteRefreshFailed(queryClient, key, error);
      },
    );
  }
}

/** Runs the dispatch for as long as the shell lives; answers the connection status for the status dot. */
export function useRealtimeSync(): CableStatus {
  const { realtime, session, api, queryClient, sessionGeneration } = useApp();
  const [status, setStatus] = useState<CableStatus>(() => realtime?.status ?? "connecting");
  const user = session?.user ?? null;
  // The handler reads the user of the moment a frame arrives.
  const userRef = useRef(user);
  useEffect(() => {
    userRef.current = user;
  }, [user]);

  useEffect(() => {
    if (!realtime) return;
    // The client connects when it is made, so a welcome can come before the shell listens.
    setStatus(realtime.status ?? "connecting");
    return realtime.onStatus(setStatus);
  }, [realtime]);

  useEffect(() => {
    if (!realtime || !user) return;
    const viewerId = user.id;
    return realtime.onReconnect(() => {
      void queryClient.invalidateQueries({ queryKey: queryKeys.conversations });
      void queryClient.invalidateQueries({ queryKey: queryKeys.approvals });
      const sentFor = sessionGeneration();
      refetchTimelines(api, queryClient, viewerId, () => sessionGeneration() === sentFor);
    });
  }, [realtime, api, queryClient, user, sessionGeneration]);

  // Only a change of which conversations are joined renews the subscriptions, not unread counts or names.
  const { data: conversations } = useConversations();
  const joined = useMemo(
    () =>
      (conversations ?? [])
        .filter((c) => c.member)
        .map((c) => String(c.id))
        .join(","),
    [conversations],
  );
  useEffect(() => {
    if (!realtime || joined === "") return;
    const stops = joined.split(",").map((id) =>
      realtime.subscribe(id, (frame) => {
        const current = userRef.current;
        if (current) handleFrame(queryClient, frame, current);
      }),
    );
    return () => stops.forEach((stop) => stop());
  }, [realtime, joined, queryClient]);

  return status;
}
