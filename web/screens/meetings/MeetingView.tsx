// One meeting: live while it records, its notes afterwards.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef } from "react";
import { isNotFound, useMeeting } from "../../data/hooks";
import { queryKeys } from "../../data/queryKeys";
import { navigate } from "../../data/router";
import { Button } from "../../ui/Button";
import { PaneState } from "../shell/PaneState";
import { LiveMeetingView } from "./LiveMeetingView";
import { MeetingNotesView } from "./MeetingNotesView";

export function MeetingView({ id }: { id: string }) {
  const query = useMeeting(id);
  const queryClient = useQueryClient();
  const status = query.data?.meeting.status;
  // The list shows each meeting's status: when this one moves on (its notes written), so does the list.
  const seenStatus = useRef(status);
  useEffect(() => {
    if (seenStatus.current !== undefined && status !== undefined && status !== seenStatus.current) {
      void queryClient.invalidateQueries({ queryKey: queryKeys.meetings });
    }
    if (status !== undefined) seenStatus.current = status;
  }, [status, queryClient]);
  if (query.isError) {
    return isNotFound(query.error) ? (
      <PaneState>
        <p>This meeting is gone. It may have been deleted.</p>
        <Button variant="secondary" onClick={() => navigate({ view: { name: "meetings" } })}>
          Back to meetings
        </Button>
      </PaneState>
    ) : (
      <PaneState>
        <p>This meeting did not load.</p>
        <Button variant="secondary" onClick={() => void query.refetch()}>
          Try again
        </Button>
      </PaneState>
    );
  }
  if (!query.data) return <div className="pane" />;
  return query.data.meeting.status === "recording" ? (
    <LiveMeetingView detail={query.data} />
  ) : (
    <MeetingNotesView detail={query.data} />
  );
}
