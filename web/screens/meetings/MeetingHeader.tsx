// The meeting's header: back, the name that saves when the field is left, when it started, and
// the live view's controls.
import { useQueryClient } from "@tanstack/react-query";
import { useRef, useState, type ReactNode } from "react";
import { queryKeys } from "../../data/queryKeys";
import { goBack } from "../../data/router";
import { useSessionApi } from "../../data/sessionApi";
import type { Meeting } from "../../data/types";
import { BackButton } from "../../ui/BackButton";
import { useLandingFocus } from "../../ui/focus";
import { useMeetingCache } from "./cachedDetail";
import { meetingErrorText, meetingTitle, meetingWhen } from "./meetingText";

export const RENAME_FAILED_TEXT = "The new name was not saved. Leave the field to try again.";

export function MeetingHeader({ meeting, extras }: { meeting: Meeting; extras?: ReactNode }) {
  const api = useSessionApi();
  const queryClient = useQueryClient();
  const { patchMeeting } = useMeetingCache();
  // The field is the user's from the start: later answers do not overwrite what is being typed.
  const [name, setName] = useState(meeting.title ?? "");
  const lastSaved = useRef(meeting.title ?? "");
  const [error, setError] = useState<string | null>(null);
  // Opened from its row, which went with the list, the meeting starts the keyboard at its name.
  const landing = useLandingFocus();

  const save = async () => {
    const trimmed = name.trim();
    if (trimmed === lastSaved.current.trim()) return;
    const before = lastSaved.current;
    lastSaved.current = name;
    setError(null);
    try {
      const saved = await api.updateMeeting(meeting.id, { title: trimmed });
      patchMeeting(meeting.id, { title: saved.title });
      void queryClient.invalidateQueries({ queryKey: queryKeys.meetings });
    } catch (failure) {
      // The typed name stays in the field and counts as unsaved, so leaving the field again retries.
      if (lastSaved.current === name) lastSaved.current = before;
      setError(meetingErrorText(failure, RENAME_FAILED_TEXT));
    }
  };

  return (
    <header className="pane-head page-head meeting-head" data-drag-region="">
      <BackButton label="Back to meetings" onBack={() => goBack({ view: { name: "meetings" } })} always />
      <div className="meeting-head-main">
        <label className="sr-only" htmlFor="meeting-name">
          Meeting name
        </label>
        <input
          ref={landing}
          id="meeting-name"
          className="meeting-name"
          maxLength={200}
          value={name}
          placeholder={meetingTitle({ ...meeting, title: "" })}
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") event.currentTarget.blur();
          }}
          onBlur={() => void save()}
        />
        <p className="meeting-when">{meetingWhen(meeting)}</p>
        {error && (
          <p className="field-error" role="alert">
            {error}
          </p>
        )}
      </div>
      {extras}
    </header>
  );
}
