// The root of a thread: from the thread's own page when it reaches back that far, else from any cached
// timeline of the conversation, else fetched, for a thread opened from a link, a notification or a search.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useApi } from "../../data/app";
import { sameId } from "../../data/ids";
import { queryKeys } from "../../data/queryKeys";
import { findCachedMessage } from "../../data/timelineEvents";
import type { ApiClient } from "../../data/api";
import type { Id, Message } from "../../data/types";

/** The top-level page that ends at the root holds it, if it exists and the user may see it. */
export async function fetchThreadRoot(api: ApiClient, conversationId: Id, rootId: Id): Promise<Message | null> {
  const page = await api.messages(conversationId, { before: Number(rootId) + 1 });
  return page.messages.find((m) => sameId(m.id, rootId)) ?? null;
}

export function useThreadRoot(
  conversationId: Id,
  rootId: Id,
  loaded: readonly Message[] | undefined,
): { root: Message | null; pending: boolean } {
  const api = useApi();
  const queryClient = useQueryClient();
  const inThread = loaded?.find((m) => sameId(m.id, rootId));
  const query = useQuery({
    queryKey: queryKeys.threadRoot(conversationId, rootId),
    queryFn: () => fetchThreadRoot(api, conversationId, rootId),
    // Only once the thread's own page is known not to hold it.
    enabled: loaded !== undefined && inThread === undefined,
    staleTime: Infinity,
    initialData: () => findCachedMessage(queryClient, conversationId, Number(rootId)) ?? undefined,
  });
  if (inThread) return { root: inThread, pending: false };
  return { root: query.data ?? null, pending: loaded === undefined || query.isPending };
}
