import type { ApiClient } from "../../data/api";
import { navigate } from "../../data/router";
import { activeRecording, recordIntent } from "../../desktop/meetingStores";
import { recorderFor, type RecorderStatus } from "../../desktop/recorder";

/**
 * Where a record link leads: the meeting this computer records, else the Meetings page, where the
 * start form takes up the link.
 */
export async function openRecordingOrMeetings(api: ApiClient): Promise<void> {
  let status: RecorderStatus | null;
  try {
    status = await recorderFor(api).status();
  } catch {
    status = null;
  }
  const recording = status?.recording;
  if (recording) {
    recordIntent.clear();
    activeRecording.set({ meetingId: recording.meeting_id, startedAtMs: recording.started_at_ms });
    navigate({ view: { name: "meeting", id: recording.meeting_id } });
  } else {
    navigate({ view: { name: "meetings" } });
  }
}
