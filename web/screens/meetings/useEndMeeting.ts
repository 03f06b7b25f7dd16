// Ending a meeting: the service closes it first, and then the host uploads what is still on disk. The
// service takes the minutes of a meeting whose notes are being written, so a slow upload loses nothing;
// a minute it refuses after all shows as the meeting's notice. A sign-out waits for the end to go out.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useApi, useStillShownSession } from "../../data/app";
import { queryKeys } from "../../data/queryKeys";
import { useSessionApi } from "../../data/sessionApi";
import { finishBeforeSignOut } from "../../data/signOutWork";
import { activeRecording } from "../../desktop/meetingStores";
import { recorderFor } from "../../desktop/recorder";
import { useMeetingCache } from "./cachedDetail";
import { meetingErrorText } from "./meetingText";

export function useEndMeeting(meetingId: string, here: boolean, saveNotes: () => Promise<void>) {
  const api = useApi();
  const sessionApi = useSessionApi();
  const stillShown = useStillShownSession();
  const queryClient = useQueryClient();
  const { patchMeeting } = useMeetingCache();
  const [ending, setEnding] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const finish = async () => {
    const recorder = recorderFor(api);
    if (here) {
      await recorder.stop();
      activeRecording.set(null);
    }
    await saveNotes();
    const endedAt = new Date().toISOString();
    await sessionApi.finishMeeting(meetingId, endedAt);
    // Signed out meanwhile: what is left uploads when this user signs in again.
    if (!stillShown()) return;
    void recorder.flush(meetingId).catch(() => {});
    patchMeeting(meetingId, { status: "finishing", ended_at: endedAt });
    void queryClient.invalidateQueries({ queryKey: queryKeys.meetings });
  };

  const end = async () => {
    setEnding(true);
    setError(null);
    try {
      await finishBeforeSignOut(finish());
    } catch (failure) {
      setError(meetingErrorText(failure, "The meeting did not end. Try again."));
    } finally {
      setEnding(false);
    }
  };

  return { end, ending, error };
}
