// The workspace's meetings and, on a computer that records, the start of a new one.
import { useState } from "react";
import { isNotFound, useMeetings } from "../../data/hooks";
import { useActiveRecording } from "../../desktop/meetingStores";
import { PageFrame } from "../pages/PageFrame";
import { SectionTitle } from "../pages/SectionTitle";
import { MeetingRow } from "./MeetingRow";
import { MeetingStartForm } from "./MeetingStartForm";
import { RecordingNow } from "./RecordingNow";
import { UnsendableAudio } from "./UnsendableAudio";

const TITLE_ID = "meetings-title";
const SUBTITLE = "Vantle hears your microphone and your computer's sound, so it works on any call and no bot joins.";

export function MeetingsPage() {
  const meetings = useMeetings();
  const recording = useActiveRecording();
  const waitingForConnection = meetings.isPending && meetings.fetchStatus === "paused";
  const firstLoad = meetings.isPending && !waitingForConnection;
  // Once this view has shown more than its header, a later load does not take the body away again.
  const [shownBody, setShownBody] = useState(!firstLoad);
  if (!firstLoad && !shownBody) setShownBody(true);

  if (meetings.isError && isNotFound(meetings.error)) {
    return (
      <PageFrame id={TITLE_ID} title="Meetings">
        <p className="page-note">Meetings are not available on this server yet. Check back after it updates.</p>
      </PageFrame>
    );
  }
  if (firstLoad && !shownBody) return <PageFrame id={TITLE_ID} title="Meetings" />;

  const list = meetings.data ?? [];
  return (
    <PageFrame id={TITLE_ID} title="Meetings" sub={SUBTITLE}>
      {recording ? <RecordingNow recording={recording} /> : <MeetingStartForm />}
      <UnsendableAudio />
      {waitingForConnection && (
        <p className="page-note">Waiting for a connection. Your meetings show up when you are back online.</p>
      )}
      {meetings.isError && (
        <p className="page-note">
          Your meetings did not load.{" "}
          <button type="button" className="link-btn" onClick={() => void meetings.refetch()}>
            Try again
          </button>
        </p>
      )}
      {list.length > 0 && (
        <>
          <SectionTitle>Past meetings</SectionTitle>
          <ul className="rows" aria-label="Meetings">
            {list.map((meeting) => (
              <MeetingRow key={meeting.id} meeting={meeting} />
            ))}
          </ul>
        </>
      )}
      {meetings.isSuccess && list.length === 0 && (
        <p className="page-note">
          No meetings yet. When one ends, Vek writes the notes and offers to do the action items.
        </p>
      )}
    </PageFrame>
  );
}
