// The user's own notes of a meeting, saved a moment after the last change and once more on leaving. A
// sign-out first saves what is still waiting, with the session it was typed in, also after the view went.
import { useCallback, useEffect, useRef, useState } from "react";
import { useSessionApi } from "../../data/sessionApi";
import { finishBeforeSignOut, holdSignOut } from "../../data/signOutWork";
import type { Meeting } from "../../data/types";
import { useMeetingCache } from "./cachedDetail";
import { settledWithin } from "./settledWithin";

export const NOTES_SAVE_DELAY_MS = 1_200;
/** How long a save waits for its answer before the next one may go: a line that hangs stops nothing. */
export const NOTES_SAVE_WAIT_MS = 15_000;
const UNANSWERED_TEXT = "Your notes are not saved yet, so the meeting did not end. Try again.";

export type NotesState = "saved" | "saving" | "failed";

export interface MeetingNotes {
  text: string;
  change: (text: string) => void;
  state: NotesState;
  /** Saves what was typed now; rejects when the service did not take it, or did not answer in time. */
  saveNow: () => Promise<void>;
}

const ignore = () => {};

export function useMeetingNotes(meeting: Meeting): MeetingNotes {
  const api = useSessionApi();
  const { patchMeeting } = useMeetingCache();
  const id = meeting.id;
  const [text, setText] = useState(meeting.user_notes ?? "");
  const [state, setState] = useState<NotesState>("saved");
  const latest = useRef(text);
  // The text the service holds, as its newest answer tells.
  const held = useRef(text);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Saves are numbered as they go: an answer that comes after a newer save's answer never counts as the
  // service's last word.
  const sent = useRef(0);
  const newestAnswered = useRef(0);
  // One save at a time, each after the one before has its answer or has waited for it long enough: answers
  // that overtook one another would leave the service with an older text than the last one typed.
  const turn = useRef<Promise<unknown>>(Promise.resolve());
  const saveNowRef = useRef<() => Promise<void>>(async () => {});

  // Where the notes stand once an answer is in. `keptOther`: the service holds another text than was sent.
  const settle = useCallback((keptOther: boolean) => {
    if (latest.current === held.current) setState("saved");
    else if (timer.current !== null || sent.current > newestAnswered.current) setState("saving");
    else if (keptOther) setState("failed");
    else void saveNowRef.current().catch(ignore);
  }, []);

  const answered = useCallback(
    (number: number, sending: string, saved: Meeting) => {
      const holds = saved.user_notes ?? "";
      if (number < newestAnswered.current) {
        // Answered after a newer save: the service may have taken it last, so the latest text goes again.
        if (holds === held.current) return;
        held.current = holds;
        settle(false);
        return;
      }
      newestAnswered.current = number;
      held.current = holds;
      patchMeeting(id, { user_notes: saved.user_notes });
      settle(holds !== sending);
    },
    [id, patchMeeting, settle],
  );

  const saveLatest = useCallback(async () => {
    const sending = latest.current;
    if (sending === held.current) {
      setState("saved");
      return;
    }
    const number = ++sent.current;
    setState("saving");
    const answer = api.updateMeeting(id, { user_notes: sending }).then(
      (saved) => answered(number, sending, saved),
      (failure) => {
        if (number === sent.current && latest.current !== held.current) setState("failed");
        throw failure;
      },
    );
    if (!(await settledWithin(answer, NOTES_SAVE_WAIT_MS))) {
      if (number === sent.current) setState("failed");
      throw new Error(UNANSWERED_TEXT);
    }
    await answer;
  }, [api, id, answered]);

  const saveNow = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    const run = turn.current.then(saveLatest);
    turn.current = run.catch(ignore);
    return run;
  }, [saveLatest]);
  useEffect(() => {
    saveNowRef.current = saveNow;
  }, [saveNow]);

  const change = useCallback(
    (next: string) => {
      setText(next);
      latest.current = next;
      setState("saving");
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = setTimeout(() => void saveNow().catch(ignore), NOTES_SAVE_DELAY_MS);
    },
    [saveNow],
  );

  // Leaving the view saves what is still waiting for its timer, and a sign-out waits for that save and the
  // one before it; after a sign-out that save goes nowhere.
  useEffect(() => () => void finishBeforeSignOut(saveNow()).catch(ignore), [saveNow]);
  // Waits for the save on its way, then sends what came after it, so the same text goes only once.
  useEffect(() => holdSignOut(saveNow), [saveNow]);

  return { text, change, state, saveNow };
}
