// Starting a recording: the meeting is made on the service, the recorder starts on it, and the live
// view opens. A record link makes the form ready with the start button focused.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useApp, useStillShownSession } from "../../data/app";
import { queryKeys } from "../../data/queryKeys";
import { navigate } from "../../data/router";
import { useSessionApi } from "../../data/sessionApi";
import { holdSignOut } from "../../data/signOutWork";
import { activeRecording, consumeRecordIntent, useRecordIntent } from "../../desktop/meetingStores";
import { recorderFor, type RecorderStatus } from "../../desktop/recorder";
import { Button } from "../../ui/Button";
import { meetingErrorText } from "./meetingText";
import { PermissionsCard } from "./PermissionsCard";
import { useRecorderStatus } from "./useRecorderStatus";

export const NOT_SUPPORTED_TEXT = "Recording works in the Vantle app for Mac. Meetings you record there show up here.";

const allowedBy = (status: RecorderStatus) => status.microphone === "granted" && status.screen === "granted";

export function MeetingStartForm() {
  const { api, session, serverUrl } = useApp();
  const sessionApi = useSessionApi();
  const queryClient = useQueryClient();
  const stillShown = useStillShownSession();
  const { status, refresh } = useRecorderStatus();
  const intent = useRecordIntent();
  const [title, setTitle] = useState("");
  const [permissionsShown, setPermissionsShown] = useState(false);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [ready, setReady] = useState(false);
  const startButton = useRef<HTMLButtonElement>(null);

  const allowed = status !== null && allowedBy(status);
  const formShows = !(permissionsShown && !allowed);

  useEffect(() => {
    if (!intent || status === null) return;
    if (!consumeRecordIntent() || !status.supported) return;
    setReady(true);
    if (!allowedBy(status)) setPermissionsShown(true);
  }, [intent, status]);

  useEffect(() => {
    if (ready && formShows) startButton.current?.focus();
  }, [ready, formShows]);

  if (status === null) return null;
  if (!status.supported) return <p className="page-note">{NOT_SUPPORTED_TEXT}</p>;

  // `leaving` tells that this session is ending or over: nothing then records for it, nor opens.
  const record = async (leaving: () => boolean) => {
    let createdId: string | null = null;
    try {
      const trimmed = title.trim();
      const meeting = await sessionApi.createMeeting({
        ...(trimmed ? { title: trimmed } : {}),
        started_at: new Date().toISOString(),
      });
      createdId = meeting.id;
      if (leaving()) {
        // Nothing recorded on it: it goes again, with the session that made it.
        await sessionApi.deleteMeeting(meeting.id).catch(() => {});
        return;
      }
      const recorder = recorderFor(api);
      await recorder.start(meeting.id, {
        serverUrl,
        token: session?.token ?? "",
        userId: String(session?.user.id ?? ""),
      });
      // The recorder runs by now: a status that does not answer must not cost the meeting.
      const after = await recorder.status().catch(() => null);
      if (leaving()) {
        await recorder.stop().catch(() => {});
        return;
      }
      activeRecording.set({ meetingId: meeting.id, startedAtMs: after?.recording?.started_at_ms ?? Date.now() });
      void queryClient.invalidateQueries({ queryKey: queryKeys.meetings });
      navigate({ view: { name: "meeting", id: meeting.id } });
    } catch (failure) {
      if (createdId !== null) await sessionApi.deleteMeeting(createdId).catch(() => {});
      setError(meetingErrorText(failure, "Recording did not start. Try again."));
      refresh();
    }
  };

  const start = async () => {
    if (!allowed) {
      setPermissionsShown(true);
      return;
    }
    setStarting(true);
    setError(null);
    // A sign-out that begins meanwhile waits for the start to wind down while its session still holds.
    let signingOut = false;
    const running = record(() => signingOut || !stillShown());
    const release = holdSignOut(() => {
      signingOut = true;
      return running;
    });
    try {
      await running;
    } finally {
      release();
      setStarting(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setReady(false);
    void start();
  };

  return (
    <div className="meeting-start-wrap">
      {ready && formShows && <p className="meeting-ready">Ready when you are. Press Start recording to record.</p>}
      {formShows ? (
        <form className="meeting-start" onSubmit={submit}>
          <label className="sr-only" htmlFor="meeting-title">
            Meeting name
          </label>
          <input
            id="meeting-title"
            className="meeting-title-input"
            maxLength={200}
            placeholder="Meeting name (optional)"
            value={title}
            disabled={starting}
            onChange={(event) => setTitle(event.target.value)}
          />
          <Button ref={startButton} id="meeting-start-button" type="submit" variant="primary" busy={starting}>
            <span className="rec-dot" aria-hidden="true" /> Start recording
          </Button>
        </form>
      ) : (
        <PermissionsCard
          status={status}
          refresh={refresh}
          onCancel={() => {
            setReady(false);
            setPermissionsShown(false);
          }}
        />
      )}
      {error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
