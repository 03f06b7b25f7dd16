// Writes into a cached meeting after an answer of the service. They stand only for the session the
// screen was shown in: one that comes after a sign-out, or after another sign-in, writes nothing.
import { useQueryClient } from "@tanstack/react-query";
import { useMemo } from "react";
import { useStillShownSession } from "../../data/app";
import { sameId } from "../../data/ids";
import { queryKeys } from "../../data/queryKeys";
import type { ActionItem, Meeting, MeetingDetail } from "../../data/types";

export interface MeetingCache {
  /** Changes the cached meeting's fields, when the meeting is cached. */
  patchMeeting: (id: string, change: Partial<Meeting>) => void;
  /** Puts the decided copy of an action item in place of the cached one. */
  replaceActionItem: (id: string, item: ActionItem) => void;
}

export function useMeetingCache(): MeetingCache {
  const queryClient = useQueryClient();
  const stillShown = useStillShownSession();
  return useMemo(() => {
    const update = (id: string, change: (detail: MeetingDetail) => MeetingDetail) => {
      if (!stillShown()) return;
      queryClient.setQueryData<MeetingDetail | undefined>(queryKeys.meeting(id), (detail) =>
        detail ? change(detail) : detail,
      );
    };
    return {
      patchMeeting: (id, change) => update(id, (detail) => ({ ...detail, meeting: { ...detail.meeting, ...change } })),
      replaceActionItem: (id, item) =>
        update(id, (detail) => ({
          ...detail,
          action_items: (detail.action_items ?? []).map((i) => (sameId(i.id, item.id) ? item : i)),
        })),
    };
  }, [queryClient, stillShown]);
}
