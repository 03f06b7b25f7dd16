// The screens' read access to server data: one hook per cache key, with its freshness and polling.
import { useQuery, useQueryClient, type QueryClient, type UseQueryOptions } from "@tanstack/react-query";
import { useCallback, useMemo, useRef, useState } from "react";
import { ApiError, type ApiClient } from "./api";
import { useApi, useApp } from "./app";
import { queryKeys } from "./queryKeys";
import { fetchConversationsKeepingReadMarks } from "./readMarks";
import { EMPTY_TIMELINE, mergePage, shareTimeline, type Timeline, type TimelineScope } from "./timeline";
import { takeMissedFrames } from "./timelineEvents";
import { reachCached, restartTimeline } from "./timelineGap";
import type { Connection, Conversation, Id, MeetingDetail, PendingApproval } from "./types";

export function isNotFound(error: unknown): boolean {
  return error instanceof ApiError && error.status === 404;
}

export function updateConversation(
  queryClient: QueryClient,
  conversationId: Id,
  change: (old: Conversation) => Conversation,
): void {
  const list = queryClient.getQueryData<Conversation[]>(queryKeys.conversations);
  if (!list) return;
  queryClient.setQueryData<Conversation[]>(
    queryKeys.conversations,
    list.map((c) => (c.id === conversationId ? change(c) : c)),
  );
}

/** Reads of a timeline's first page at most, while frames keep coming before it lands. */
const FIRST_PAGE_READS = 3;

export async function fetchTimeline(
  api: ApiClient,
  queryClient: QueryClient,
  conversationId: Id,
  threadRootId: Id | null,
  scope: TimelineScope,
): Promise<Timeline> {
  const thread = threadRootId !== null ? { thread_root_id: threadRootId } : {};
  const key = queryKeys.timeline(conversationId, threadRootId);
  const first = queryClient.getQueryData<Timeline>(key) === undefined;
  takeMissedFrames(queryClient, key);
  let page = await api.messages(conversationId, thread);
  // Frames that came meanwhile had no timeline to land in, and the page may predate them.
  for (let reads = 1; first && reads < FIRST_PAGE_READS && takeMissedFrames(queryClient, key); reads++) {
    page = await api.messages(conversationId, thread);
  }
  const pages = await reachCached(queryClient.getQueryData<Timeline>(key), page, (before) =>
    api.messages(conversationId, { before, ...thread }),
  );
  // Merge into what is cached now, so events and older pages that arrived meanwhile survive.
  const cached = queryClient.getQueryData<Timeline>(key) ?? EMPTY_TIMELINE;
  if (pages.fresh) return restartTimeline(cached, pages, scope);
  return mergePage(cached, pages.messages, { older: false, hasMore: page.has_more }, scope);
}

export function useMe() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.me, queryFn: () => api.me(), staleTime: 300_000 });
}

export function useConversations() {
  const api = useApi();
  const queryClient = useQueryClient();
  return useQuery({
    queryKey: queryKeys.conversations,
    queryFn: () => fetchConversationsKeepingReadMarks(queryClient, () => api.conversations()),
  });
}

export function useTimeline(conversationId: Id, threadRootId: Id | null = null) {
  const api = useApi();
  const queryClient = useQueryClient();
  const { session, sessionGeneration } = useApp();
  const viewerId = session?.user.id ?? "";
  const scope = useMemo<TimelineScope>(() => ({ threadRootId, viewerId }), [threadRootId, viewerId]);
  const query = useQuery({
    queryKey: queryKeys.timeline(conversationId, threadRootId),
    queryFn: () => fetchTimeline(api, queryClient, conversationId, threadRootId, scope),
    staleTime: Infinity,
    // Shared by message id, not by position: older pages put in front keep the rows already drawn.
    structuralSharing: (old, next) => shareTimeline(old as Timeline | undefined, next as Timeline),
  });

  const [loadingOlder, setLoadingOlder] = useState(false);
  const busy = useRef(false);
  const loadOlder = useCallback(async () => {
    const key = queryKeys.timeline(conversationId, threadRootId);
    const cached = queryClient.getQueryData<Timeline>(key);
    if (!cached || !cached.hasMore || busy.current || cached.messages.length === 0) return;
    busy.current = true;
    setLoadingOlder(true);
    const sentFor = sessionGeneration();
    try {
      const page = await api.messages(conversationId, {
        before: cached.messages[0].id,
        ...(threadRootId !== null ? { thread_root_id: threadRootId } : {}),
      });
      // A page that arrives after a sign-out belongs to nobody now.
      if (sessionGeneration() !== sentFor) return;
      queryClient.setQueryData<Timeline>(key, (now) =>
        mergePage(now ?? EMPTY_TIMELINE, page.messages, { older: true, hasMore: page.has_more }, scope),
      );
    } finally {
      busy.current = false;
      setLoadingOlder(false);
    }
  }, [api, queryClient, conversationId, threadRootId, scope, sessionGeneration]);

  return { ...query, loadOlder, loadingOlder };
}

export function useMembers() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.members, queryFn: () => api.members() });
}

export function useInvites() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.invites, queryFn: () => api.invites() });
}

export type ConnectionsOptions = Omit<UseQueryOptions<Connection[]>, "queryKey" | "queryFn">;

export function useConnections(options: ConnectionsOptions = {}) {
  const api = useApi();
  return useQuery({ ...options, queryKey: queryKeys.connections, queryFn: () => api.connections() });
}

export function useUsage() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.usage, queryFn: () => api.usage() });
}

export function usePages() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.pages, queryFn: () => api.pages() });
}

export function useSchedules() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.schedules, queryFn: () => api.schedules() });
}

export function useActivity() {
  const api = useApi();
  const isAdmin = useApp().session?.user.role === "admin";
  return useQuery({ queryKey: queryKeys.activity, queryFn: () => api.activity(), enabled: isAdmin });
}

export function useMeetings() {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.meetings,
    queryFn: () => api.meetings(),
    // A service without meetings answers 404; asking again will not change that.
    retry: (failures, error) => !isNotFound(error) && failures < 1,
  });
}

const LIVE_STATUSES = new Set(["recording", "finishing"]);

export function useMeeting(meetingId: string) {
  const api = useApi();
  return useQuery<MeetingDetail>({
    queryKey: queryKeys.meeting(meetingId),
    queryFn: () => api.meeting(meetingId),
    refetchInterval: (query) => (LIVE_STATUSES.has(query.state.data?.meeting.status ?? "") ? 10_000 : false),
  });
}

export function useApprovals() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.approvals, queryFn: () => api.pendingApprovals(), refetchInterval: 60_000 });
}

/** The approvals the screens show: none after a failed load, even when an earlier one had succeeded. */
export function useShownApprovals(): PendingApproval[] | undefined {
  const { data, isError } = useApprovals();
  return isError ? undefined : data;
}
