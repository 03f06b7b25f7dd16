import { navigate } from "../../data/router";
import type { ActiveRecording } from "../../desktop/meetingStores";
import { Button } from "../../ui/Button";

/** In place of the start form while this computer records a meeting. */
export function RecordingNow({ recording }: { recording: ActiveRecording }) {
  return (
    <div className="meeting-start">
      <span className="rec-dot" aria-hidden="true" />
      <span className="meeting-start-text">A meeting is recording.</span>
      <Button variant="primary" onClick={() => navigate({ view: { name: "meeting", id: recording.meetingId } })}>
        Open it
      </Button>
    </div>
  );
}
