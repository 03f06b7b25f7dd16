import { navigate } from "../../data/router";
import type { Meeting } from "../../data/types";
import { Icon } from "../../ui/Icon";
import { meetingTitle, meetingWhen, statusLabel } from "./meetingText";

/** Whole minutes, halves up, at least 1. */
export function meetingMinutes(meeting: Pick<Meeting, "started_at" | "ended_at">): number | null {
  if (!meeting.ended_at) return null;
  const ms = Date.parse(meeting.ended_at) - Date.parse(meeting.started_at);
  if (!Number.isFinite(ms)) return null;
  return Math.max(1, Math.round(ms / 60_000));
}

export function MeetingRow({ meeting }: { meeting: Meeting }) {
  const minutes = meetingMinutes(meeting);
  const label = statusLabel(meeting.status);
  return (
    <li>
      <button
        type="button"
        className="row row-link"
        onClick={() => navigate({ view: { name: "meeting", id: meeting.id } })}
      >
        <span className="row-icon">
          <Icon name="mic" size={16} />
        </span>
        <span className="row-main">
          <span className="row-title">{meetingTitle(meeting)}</span>
          <span className="row-sub">
            {meetingWhen(meeting)}
            {minutes !== null && `, ${minutes} min`}
          </span>
        </span>
        {label && <span className={`meeting-status status-${meeting.status}`}>{label}</span>}
      </button>
    </li>
  );
}
