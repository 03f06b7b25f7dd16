import type { QueryClient } from "@tanstack/react-query";
import { queryKeys } from "../../data/queryKeys";
import type { Meeting, MeetingDetail } from "../../data/types";

/** Changes the cached meeting's fields, when the meeting is cached. */
export function patchCachedMeeting(queryClient: QueryClient, id: string, change: Partial<Meeting>): void {
  queryClient.setQueryData<MeetingDetail | undefined>(queryKeys.meeting(id), (detail) =>
    detail ? { ...detail, meeting: { ...detail.meeting, ...change } } : detail,
  );
}
