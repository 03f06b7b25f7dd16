// A meeting after it ended: Vek writing the notes, then the summary, the notes and the action items;
// a minute the uploader could not send, the user's own notes, the transcript, the cost and deletion.
import type { MeetingDetail } from "../../data/types";
import { useMeetingNotice } from "../../desktop/meetingStores";
import { formatCount } from "../../ui/format";
import { Icon } from "../../ui/Icon";
import { Markdown } from "../../ui/Markdown";
import { ActionItemList } from "./ActionItemList";
import { useMeetingCache } from "./cachedDetail";
import { DeleteMeeting } from "./DeleteMeeting";
import { MeetingHeader } from "./MeetingHeader";
import { MeetingNotice } from "./MeetingNotice";
import { minutesOfAudio } from "./meetingText";
import { Transcript } from "./Transcript";

const FAILED_TEXT = "Vek could not write the notes for this meeting. Your transcript and your own notes are kept.";

export function MeetingNotesView({ detail }: { detail: MeetingDetail }) {
  const { meeting } = detail;
  const { replaceActionItem } = useMeetingCache();
  const { notice, pending } = useMeetingNotice(meeting.id);
  const segments = detail.segments ?? [];
  const { status } = meeting;

  return (
    <section className="pane pane-page" aria-label="Meeting notes">
      <MeetingHeader meeting={meeting} />
      <div className="page-body meeting-body">
        {status === "finishing" && (
          <div className="notice meeting-writing" role="status">
            <span className="pulse" aria-hidden="true" />
            <span>
              Vek is writing your notes. This takes a minute or two after the last minute of audio uploads.
              {pending > 0 && ` ${minutesOfAudio(pending, "is still uploading.", "are still uploading.")}`}
            </span>
          </div>
        )}
        {status === "failed" && (
          <div className="notice notice-warning" role="alert">
            <Icon name="info" size={15} />
            <span>{meeting.failure_reason || FAILED_TEXT}</span>
          </div>
        )}
        <MeetingNotice notice={notice} />
        {status === "ready" && (
          <>
            {meeting.summary && (
              <>
                <h2 className="section-title">Summary</h2>
                <p className="meeting-summary">{meeting.summary}</p>
              </>
            )}
            {meeting.notes && (
              <>
                <h2 className="section-title">Notes</h2>
                <div className="meeting-notes">
                  <Markdown text={meeting.notes} />
                </div>
              </>
            )}
            <h2 className="section-title">Action items</h2>
            <ActionItemList
              meetingId={meeting.id}
              items={detail.action_items ?? []}
              onDecided={(item) => replaceActionItem(meeting.id, item)}
            />
          </>
        )}
        {meeting.user_notes && (
          <details className="meeting-more" open={status !== "ready"}>
            <summary>Your notes</summary>
            <p className="meeting-user-notes">{meeting.user_notes}</p>
          </details>
        )}
        <details className="meeting-more" open={status === "finishing"}>
          <summary>Transcript</summary>
          {segments.length > 0 ? (
            <Transcript segments={segments} />
          ) : (
            <p className="card-hint">No transcript was recorded.</p>
          )}
        </details>
        <div className="meeting-foot">
          {meeting.credits_used != null && (
            <p className="page-note">This meeting cost {formatCount(meeting.credits_used)} credits.</p>
          )}
          <DeleteMeeting meetingId={meeting.id} />
        </div>
      </div>
    </section>
  );
}
