// Ending a meeting: the host uploads what is still on disk, and then the service closes the meeting. Vek
// writes the notes a moment after the close and takes no minute after that, so the last minutes go first;
// the close waits for them at most END_FLUSH_WAIT_MS, and the view says so meanwhile. A sign-out waits for
// the end to go out and for the upload to finish, so they still go with this session's token.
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
import { settledWithin } from "./settledWithin";

/** How long the close waits for the last minutes; those still on their way then go after it. */
export const END_FLUSH_WAIT_MS = 90_000;

export function useEndMeeting(meetingId: string, here: boolean, saveNotes: () => Promise<void>) {
  const api = useApi();
  const sessionApi = useSessionApi();
  const stillShown = useStillShownSession();
  const queryClient = useQueryClient();
  const { patchMeeting } = useMeetingCache();
  const [ending, setEnding] = useState(false);
  const [sendingAudio, setSendingAudio] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const finish = async () => {
    const recorder = recorderFor(api);
    if (here) {
      await recorder.stop();
      activeRecording.set(null);
    }
    setSendingAudio(true);
    const uploaded = settledWithin(finishBeforeSignOut(recorder.flush(meetingId)), END_FLUSH_WAIT_MS).finally(() =>
      setSendingAudio(false),
    );
    await Promise.all([saveNotes(), uploaded]);
    const endedAt = new Date().toISOString();
    await sessionApi.finishMeeting(meetingId, endedAt);
    if (!stillShown()) return;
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

  return { end, ending, sendingAudio, error };
}
