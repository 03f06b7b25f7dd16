// A meeting while it records: the timer when this computer records it, "End meeting", the user's notes
// and the transcript as the minutes upload.
import { useEffect, useState } from "react";
import type { MeetingDetail } from "../../data/types";
import { useActiveRecording, useMeetingNotice } from "../../desktop/meetingStores";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { MeetingHeader } from "./MeetingHeader";
import { MeetingNotice } from "./MeetingNotice";
import { formatDuration } from "./meetingText";
import { Notepad } from "./Notepad";
import { Transcript } from "./Transcript";
import { useEndMeeting } from "./useEndMeeting";
import { useMeetingNotes } from "./useMeetingNotes";

// Meetings whose consent reminder the user dismissed, for as long as the page lives.
const consentDismissed = new Set<string>();

export function LiveMeetingView({ detail }: { detail: MeetingDetail }) {
  const { meeting } = detail;
  const recording = useActiveRecording();
  const here = recording !== null && recording.meetingId === meeting.id;
  const { notice, pending } = useMeetingNotice(meeting.id);
  const notes = useMeetingNotes(meeting);
  const { end, ending, sendingAudio, error } = useEndMeeting(meeting.id, here, notes.saveNow);
  const [consentShown, setConsentShown] = useState(() => here && !consentDismissed.has(meeting.id));
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    if (!here) return;
    setNow(Date.now());
    const tick = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(tick);
  }, [here]);

  const extras = (
    <>
      {here && recording && (
        <span className="rec-timer" role="timer" aria-label="Time recorded">
          <span className="rec-dot" aria-hidden="true" />
          {formatDuration(now - recording.startedAtMs)}
        </span>
      )}
      <Button variant="primary" busy={ending} onClick={() => void end()}>
        End meeting
      </Button>
    </>
  );

  return (
    <section className="pane pane-page meeting-live" aria-label="Meeting in progress">
      <MeetingHeader meeting={meeting} extras={extras} />
      <div className="meeting-banners">
        {consentShown && (
          <div className="notice notice-warning consent" role="status">
            <Icon name="info" size={15} />
            <span>Let everyone know you're taking notes.</span>
            <Button
              variant="ghost"
              size="sm"
              onClick={() => {
                consentDismissed.add(meeting.id);
                setConsentShown(false);
              }}
            >
              Got it
            </Button>
          </div>
        )}
        {!here && !ending && (
          <div className="notice notice-warning" role="status">
            <Icon name="info" size={15} />
            <span>
              This meeting is not recording on this computer. It may have stopped when Vantle closed. End it to get your
              notes from what was recorded.
            </span>
          </div>
        )}
        {ending && sendingAudio && (
          <div className="notice" role="status">
            <Icon name="info" size={15} />
            <span>Sending the last minutes of audio. The meeting ends once they are up.</span>
          </div>
        )}
        <MeetingNotice notice={notice} />
        {error && (
          <p className="field-error" role="alert">
            {error}
          </p>
        )}
      </div>
      <div className="meeting-split">
        <Notepad notes={notes} />
        <Transcript segments={detail.segments ?? []} live pending={pending} />
      </div>
    </section>
  );
}
