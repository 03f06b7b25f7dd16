// The user's own notes of a meeting, saved a moment after the last change and once more on leaving. A
// sign-out first saves what is still waiting, with the session it was typed in.
import { useCallback, useEffect, useRef, useState } from "react";
import { useSessionApi } from "../../data/sessionApi";
import { holdSignOut } from "../../data/signOutWork";
import type { Meeting } from "../../data/types";
import { useMeetingCache } from "./cachedDetail";

export const NOTES_SAVE_DELAY_MS = 1_200;

export type NotesState = "saved" | "saving" | "failed";

export interface MeetingNotes {
  text: string;
  change: (text: string) => void;
  state: NotesState;
  /** Saves what was typed now; rejects when the service did not take it. */
  saveNow: () => Promise<void>;
}

export function useMeetingNotes(meeting: Meeting): MeetingNotes {
  const api = useSessionApi();
  const { patchMeeting } = useMeetingCache();
  const id = meeting.id;
  const [text, setText] = useState(meeting.user_notes ?? "");
  const [state, setState] = useState<NotesState>("saved");
  const latest = useRef(text);
  const lastSaved = useRef(text);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // One save at a time, each after the one before has its answer: answers that overtook one another
  // would leave the service with an older text than the last one typed.
  const queue = useRef<Promise<unknown>>(Promise.resolve());

  const saveLatest = useCallback(async () => {
    const sending = latest.current;
    if (sending === lastSaved.current) {
      setState("saved");
      return;
    }
    setState("saving");
    try {
      const saved = await api.updateMeeting(id, { user_notes: sending });
      lastSaved.current = sending;
      patchMeeting(id, { user_notes: saved.user_notes });
      // A newer change has its own save to come and keeps the state at "saving".
      if (latest.current === sending) setState("saved");
    } catch (failure) {
      setState("failed");
      throw failure;
    }
  }, [api, id, patchMeeting]);

  const saveNow = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    const run = queue.current.then(saveLatest);
    queue.current = run.catch(() => {});
    return run;
  }, [saveLatest]);

  const change = useCallback(
    (next: string) => {
      setText(next);
      latest.current = next;
      setState("saving");
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = setTimeout(() => void saveNow().catch(() => {}), NOTES_SAVE_DELAY_MS);
    },
    [saveNow],
  );

  // Leaving the view saves what is still waiting for its timer; after a sign-out that save goes nowhere.
  useEffect(() => () => void saveNow().catch(() => {}), [saveNow]);
  // Waits for the save on its way, then sends what came after it, so the same text goes only once.
  useEffect(() => holdSignOut(saveNow), [saveNow]);

  return { text, change, state, saveNow };
}
