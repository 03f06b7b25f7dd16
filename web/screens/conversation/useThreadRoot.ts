// The root of a thread: from the thread's own page when it reaches back that far, else from any cached
// timeline of the conversation (followed as it changes), else fetched, for a thread opened from a link, a
// notification or a search whose root was never loaded.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useSyncExternalStore } from "react";
import type { ApiClient } from "../../data/api";
import { useApi } from "../../data/app";
import { sameId } from "../../data/ids";
import { queryKeys } from "../../data/queryKeys";
import { findCachedMessage } from "../../data/timelineEvents";
import type { Id, Message } from "../../data/types";

/** The top-level page that ends at the root holds it, if it exists and the user may see it. */
export async function fetchThreadRoot(api: ApiClient, conversationId: Id, rootId: Id): Promise<Message | null> {
  const page = await api.messages(conversationId, { before: Number(rootId) + 1 });
  return page.messages.find((m) => sameId(m.id, rootId)) ?? null;
}

/** A message as any cached timeline of its conversation holds it now, re-read whenever the cache changes. */
function useCachedMessage(conversationId: Id, id: Id): Message | null {
  const queryClient = useQueryClient();
  const subscribe = useCallback((changed: () => void) => queryClient.getQueryCache().subscribe(changed), [queryClient]);
  const read = useCallback(
    () => findCachedMessage(queryClient, conversationId, Number(id)),
    [queryClient, conversationId, id],
  );
  return useSyncExternalStore(subscribe, read, read);
}

export function useThreadRoot(
  conversationId: Id,
  rootId: Id,
  loaded: readonly Message[] | undefined,
): { root: Message | null; pending: boolean } {
  const api = useApi();
  const inThread = loaded?.find((m) => sameId(m.id, rootId));
  const cached = useCachedMessage(conversationId, rootId);
  const query = useQuery({
    queryKey: queryKeys.threadRoot(conversationId, rootId),
    queryFn: () => fetchThreadRoot(api, conversationId, rootId),
    // Only once the thread's own page is known not to hold it and no timeline does.
    enabled: loaded !== undefined && inThread === undefined && cached === null,
    staleTime: Infinity,
  });
  const root = inThread ?? cached ?? query.data ?? null;
  return { root, pending: root === null && (loaded === undefined || query.isPending) };
}
