// Connects the host's uploader to the signed-in session and routes its events into the cache and the
// meeting stores, for as long as a shell is mounted.
import { useEffect } from "react";
import { useApp } from "../../data/app";
import { queryKeys } from "../../data/queryKeys";
import type { MeetingDetail, TranscriptSegment } from "../../data/types";
import {
  activeRecording,
  replacePendingCounts,
  replaceUnsendableAudio,
  setMeetingNotice,
  setRefusedMinuteNotice,
} from "../../desktop/meetingStores";
import { recorderFor } from "../../desktop/recorder";
import { mergeSegment } from "./mergeSegment";

const ignore = () => {};

export function useRecorderSession(): void {
  const { api, queryClient, serverUrl, session, sessionGeneration } = useApp();
  const token = session?.token ?? null;
  const userId = session ? String(session.user.id) : null;

  useEffect(() => {
    if (!token || userId === null) return;
    const recorder = recorderFor(api);
    let live = true;
    // A segment that comes once this session has ended belongs to no meeting of the next one.
    const listeningFor = sessionGeneration();
    recorder.signIn({ serverUrl, token, userId }).catch(ignore);
    recorder.status().then((status) => {
      if (!live) return;
      const recording = status?.recording;
      activeRecording.set(recording ? { meetingId: recording.meeting_id, startedAtMs: recording.started_at_ms } : null);
    }, ignore);

    const stops = [
      recorder.onSegment((meetingId, segment) => {
        if (typeof segment === "object" && segment !== null && sessionGeneration() === listeningFor) {
          queryClient.setQueryData<MeetingDetail | undefined>(queryKeys.meeting(meetingId), (detail) =>
            mergeSegment(detail, segment as TranscriptSegment),
          );
        }
        // This minute went through, so an earlier problem is over.
        setMeetingNotice(meetingId, null);
      }),
      recorder.onUploadError((outcome) => {
        // A minute that will not be sent again is lost: each one counts.
        if (outcome.will_retry) setMeetingNotice(outcome.meeting_id, outcome.message);
        else setRefusedMinuteNotice(outcome.meeting_id, outcome.code, outcome.message);
      }),
      recorder.onProblem((meetingId, message) => setMeetingNotice(meetingId, message)),
      recorder.onPending((pending) => replacePendingCounts(pending)),
      // Only what was refused to this user: a pass that began before this sign-in tells of the one before.
      recorder.onUnsendable(({ server_url, user_id, meetings }) => {
        if (server_url === serverUrl && user_id === userId) replaceUnsendableAudio(meetings);
      }),
    ];
    return () => {
      live = false;
      for (const stop of stops) stop();
      replaceUnsendableAudio({});
      recorder.signOut().catch(ignore);
    };
  }, [api, queryClient, serverUrl, token, userId, sessionGeneration]);
}
