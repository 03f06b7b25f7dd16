// Realtime frames and local patches reach the cached copies of a conversation's messages by the same road:
// its timelines and the thread roots fetched on their own.
import { hashKey, type QueryClient } from "@tanstack/react-query";
import type { RealtimeFrame } from "./cable";
import { clearOnItOnAnswer } from "./onIt";
import { queryKeys } from "./queryKeys";
import { mergeRealtimeEvent, scopeFromKey, type Timeline } from "./timeline";
import type { Id, Message } from "./types";

type TimelineKey = readonly unknown[];

/** Every cached timeline of the conversation, top level and threads, with its key. */
function cachedTimelines(queryClient: QueryClient, conversationId: Id): [TimelineKey, Timeline | undefined][] {
  // Ids are compared by their text form: a key may hold the id as a number or as text.
  return queryClient
    .getQueriesData<Timeline>({ queryKey: queryKeys.timelineAll })
    .filter(([key]) => key.length === 3 && String(key[1]) === String(conversationId));
}

// A timeline whose first page is on its way holds nothing to merge a frame into, and that page may have been
// read before the frame was sent: the timeline is marked, and its first page read again.
const missedByFirstPage = new WeakMap<QueryClient, Set<string>>();

/** Whether a frame of the timeline came while its first page was on its way since the last call; clears it. */
export function takeMissedFrames(queryClient: QueryClient, key: TimelineKey): boolean {
  return missedByFirstPage.get(queryClient)?.delete(hashKey(key)) ?? false;
}

function markMissed(queryClient: QueryClient, key: TimelineKey): void {
  const missed = missedByFirstPage.get(queryClient) ?? new Set<string>();
  missedByFirstPage.set(queryClient, missed.add(hashKey(key)));
}

export interface ApplyOptions {
  /** False leaves the top-level timeline alone for a reply (its reply count waits for the service). */
  bumpRoots?: boolean;
}

export function applyEventToTimelines(
  queryClient: QueryClient,
  frame: RealtimeFrame,
  viewerId: Id,
  options: ApplyOptions = {},
): void {
  const message = frame.message;
  for (const [key, data] of cachedTimelines(queryClient, message.conversation_id)) {
    if (!data) {
      markMissed(queryClient, key);
      continue;
    }
    const scope = scopeFromKey(key[2] as Id, viewerId);
    if (options.bumpRoots === false && scope.threadRootId === null && message.thread_root_id !== null) continue;
    queryClient.setQueryData<Timeline>(key, mergeRealtimeEvent(data, frame, scope));
  }
  mergeIntoLoneRoots(queryClient, frame, viewerId, options);
  if (frame.type === "message.created") clearOnItOnAnswer(queryClient, message);
}

/** A root outside every timeline takes what a top-level timeline holding only it would: its updates, its replies. */
function mergeIntoLoneRoots(queryClient: QueryClient, frame: RealtimeFrame, viewerId: Id, options: ApplyOptions): void {
  const message = frame.message;
  const isReply = frame.type === "message.created" && message.thread_root_id !== null;
  if (isReply && options.bumpRoots === false) return;
  const rootId = isReply ? message.thread_root_id : message.id;
  if (rootId === null) return;
  const key = queryKeys.threadRoot(message.conversation_id, rootId);
  const root = queryClient.getQueryData<Message | null>(key);
  if (!root) return;
  const merged = mergeRealtimeEvent({ messages: [root], hasMore: false }, frame, scopeFromKey("top", viewerId));
  queryClient.setQueryData<Message | null>(key, merged.messages.find((m) => m.id === root.id) ?? null);
}

export function removeFromTimelines(queryClient: QueryClient, conversationId: Id, messageId: number): void {
  for (const [key, data] of cachedTimelines(queryClient, conversationId)) {
    if (!data || !data.messages.some((m) => m.id === messageId)) continue;
    queryClient.setQueryData<Timeline>(key, { ...data, messages: data.messages.filter((m) => m.id !== messageId) });
  }
}

/** The message as the cache holds it now, from any timeline of its conversation, else as a root fetched alone. */
export function findCachedMessage(queryClient: QueryClient, conversationId: Id, messageId: number): Message | null {
  for (const [, data] of cachedTimelines(queryClient, conversationId)) {
    const found = data?.messages.find((m) => m.id === messageId);
    if (found) return found;
  }
  return queryClient.getQueryData<Message | null>(queryKeys.threadRoot(conversationId, messageId)) ?? null;
}
