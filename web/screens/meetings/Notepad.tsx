import type { MeetingNotes } from "./useMeetingNotes";

const STATE_TEXT = { saved: "Saved", saving: "Saving", failed: "Not saved yet. Keep typing to try again." };

export function Notepad({ notes }: { notes: MeetingNotes }) {
  return (
    <div className="notepad">
      <div className="notepad-head">
        <label htmlFor="meeting-notes">Your notes</label>
        <span className={`save-state${notes.state === "failed" ? " is-error" : ""}`}>{STATE_TEXT[notes.state]}</span>
      </div>
      <textarea
        id="meeting-notes"
        value={notes.text}
        placeholder="Type rough notes as you go. When the meeting ends, Vek turns them and the transcript into clean notes."
        onChange={(event) => notes.change(event.target.value)}
      />
    </div>
  );
}
