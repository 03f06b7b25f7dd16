// Texts the meeting views share: durations, titles, status labels and error sentences.
import type { Meeting } from "../../data/types";
import { formatDayLabel, formatTime } from "../../ui/format";

/** m:ss, or h:mm:ss from one hour on; negative times read 0:00. */
export function formatDuration(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000)) || 0;
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
}

export function meetingTitle(meeting: Pick<Meeting, "title" | "started_at">): string {
  const title = (meeting.title ?? "").trim();
  if (title) return title;
  return `Meeting, ${formatDayLabel(meeting.started_at)} at ${formatTime(meeting.started_at)}`;
}

/** The day and time a meeting started, as its header and its row show them. */
export function meetingWhen(meeting: Pick<Meeting, "started_at">): string {
  return `${formatDayLabel(meeting.started_at)}, ${formatTime(meeting.started_at)}`;
}

export const MEETING_STATUS_LABELS: Readonly<Record<string, string>> = Object.freeze({
  recording: "Recording",
  finishing: "Writing notes",
  failed: "Notes failed",
});

export function statusLabel(status: string): string | null {
  return Object.prototype.hasOwnProperty.call(MEETING_STATUS_LABELS, status) ? MEETING_STATUS_LABELS[status] : null;
}

/** The failure's own sentence where it has one (the recorder's errors arrive as texts), else the fallback. */
export { failureText as meetingErrorText } from "../pages/errorText";

/** "1 minute of audio is ...", "<n> minutes of audio are ..." */
export function minutesOfAudio(count: number, singular: string, plural: string): string {
  return count === 1 ? `1 minute of audio ${singular}` : `${count} minutes of audio ${plural}`;
}
