// "Vek is on it": shown between a message that expects an answer and Vek's first answer to it.
import { timeoutManager, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { sameId } from "./ids";
import { queryKeys } from "./queryKeys";
import { ASSISTANT_MENTION } from "./text";
import type { Id, Message } from "./types";

export interface OnItEntry {
  token: number;
  /** Where Vek's answer will stand: the thread root, or the posted message for a top-level send. */
  anchor: Id | null;
}

export const ON_IT_TIMEOUT_MS = 60_000;

let tokenCounter = 0;

export function expectsAnswer(text: string, where: { isDm: boolean; threadRootId: Id | null }): boolean {
  return where.isDm || where.threadRootId !== null || ASSISTANT_MENTION.test(text);
}

const entryOf = (queryClient: QueryClient, conversationId: Id, threadRootId: Id | null) =>
  queryClient.getQueryData<OnItEntry | null>(queryKeys.vekPending(conversationId, threadRootId)) ?? null;

const setEntry = (queryClient: QueryClient, conversationId: Id, threadRootId: Id | null, entry: OnItEntry | null) =>
  queryClient.setQueryData<OnItEntry | null>(queryKeys.vekPending(conversationId, threadRootId), entry);

export function markOnIt(queryClient: QueryClient, conversationId: Id, threadRootId: Id | null): number {
  tokenCounter += 1;
  const token = tokenCounter;
  setEntry(queryClient, conversationId, threadRootId, { token, anchor: threadRootId });
  // A timer of the query cache, like those of the entries beside it.
  timeoutManager.setTimeout(() => clearOnIt(queryClient, conversationId, threadRootId, token), ON_IT_TIMEOUT_MS);
  return token;
}

export function anchorOnIt(
  queryClient: QueryClient,
  conversationId: Id,
  threadRootId: Id | null,
  token: number,
  anchor: Id,
): void {
  const entry = entryOf(queryClient, conversationId, threadRootId);
  if (entry && entry.token === token && entry.anchor === null) {
    setEntry(queryClient, conversationId, threadRootId, { token, anchor });
  }
}

/** Clears the entry only while it is still the one of that token: a newer send keeps its own. */
export function clearOnIt(queryClient: QueryClient, conversationId: Id, threadRootId: Id | null, token: number): void {
  if (entryOf(queryClient, conversationId, threadRootId)?.token === token) {
    setEntry(queryClient, conversationId, threadRootId, null);
  }
}

export function clearOnItOnAnswer(queryClient: QueryClient, message: Message): void {
  if (message.author) return;
  const entries = queryClient
    .getQueriesData<OnItEntry | null>({ queryKey: queryKeys.vekPendingAll })
    .filter(([key]) => key.length === 3 && sameId(key[1] as Id, message.conversation_id));
  for (const [key, entry] of entries) {
    if (!entry) continue;
    const topLevel = key[2] === "top";
    const answered =
      sameId(message.thread_root_id, entry.anchor) ||
      (topLevel && (message.thread_root_id === null || entry.anchor === null));
    if (answered) queryClient.setQueryData(key, null);
  }
}

export function useOnIt(conversationId: Id, threadRootId: Id | null): boolean {
  const queryClient = useQueryClient();
  const key = queryKeys.vekPending(conversationId, threadRootId);
  const { data } = useQuery<OnItEntry | null>({
    queryKey: key,
    // Written by the send flow and the dispatch only; never fetched.
    queryFn: () => queryClient.getQueryData<OnItEntry | null>(key) ?? null,
    enabled: false,
    initialData: null,
    staleTime: Infinity,
  });
  return data !== null && data !== undefined;
}
