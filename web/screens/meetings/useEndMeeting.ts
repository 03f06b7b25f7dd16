// Ending a meeting. The recorder uploads what is still on disk before the service closes the meeting:
// a chunk that arrives after the close is refused and deleted, and the end of the meeting would be lost.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useApi } from "../../data/app";
import { queryKeys } from "../../data/queryKeys";
import { activeRecording } from "../../desktop/meetingStores";
import { recorderFor } from "../../desktop/recorder";
import { useMeetingCache } from "./cachedDetail";
import { meetingErrorText } from "./meetingText";

/** How long ending waits for the last minutes to upload; what is left then is reported as waiting. */
export const END_FLUSH_WAIT_MS = 20_000;

function withinBound(task: Promise<unknown>, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    task.then(
      () => {
        clearTimeout(timer);
        resolve();
      },
      () => {
        clearTimeout(timer);
        resolve();
      },
    );
  });
}

export function useEndMeeting(meetingId: string, here: boolean, saveNotes: () => Promise<void>) {
  const api = useApi();
  const queryClient = useQueryClient();
  const { patchMeeting } = useMeetingCache();
  const [ending, setEnding] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const end = async () => {
    setEnding(true);
    setError(null);
    try {
      const recorder = recorderFor(api);
      if (here) {
        await recorder.stop();
        activeRecording.set(null);
      }
      await saveNotes();
      // A flush that fails or runs long still lets the meeting end; its waiting count stays on show.
      await withinBound(recorder.flush(meetingId), END_FLUSH_WAIT_MS);
      const endedAt = new Date().toISOString();
      await api.finishMeeting(meetingId, endedAt);
      patchMeeting(meetingId, { status: "finishing", ended_at: endedAt });
      void queryClient.invalidateQueries({ queryKey: queryKeys.meetings });
    } catch (failure) {
      setError(meetingErrorText(failure, "The meeting did not end. Try again."));
    } finally {
      setEnding(false);
    }
  };

  return { end, ending, error };
}
