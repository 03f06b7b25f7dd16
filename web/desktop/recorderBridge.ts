// The recorder inside the desktop host: each method is one of the host's meeting commands or events.
import { loadPlatform } from "./platform";
import { invoke } from "./platform/host";
import type {
  PendingCounts,
  PermissionKind,
  Recorder,
  RecorderCredentials,
  RecorderStatus,
  UnsendableAudio,
  Unsubscribe,
  UploadOutcome,
} from "./recorderTypes";

type Payload = Record<string, unknown>;

const isPayload = (value: unknown): value is Payload =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/**
 * Listens for one host event. The unsubscribe function is there at once; called before the listening
 * is set up, it stops the listening as soon as that exists.
 */
function subscribe(event: string, handler: (payload: unknown) => void): Unsubscribe {
  let stopped = false;
  let stop: (() => unknown) | null = null;
  const ignore = () => {};
  loadPlatform("event")
    .then((events) => events.listen(event, (e) => !stopped && handler(e.payload)))
    .then((unlisten) => {
      if (stopped) Promise.resolve(unlisten()).catch(ignore);
      else stop = unlisten;
    })
    .catch(ignore);
  return () => {
    if (stopped) return;
    stopped = true;
    if (stop) Promise.resolve(stop()).catch(ignore);
  };
}

export class RecorderBridge implements Recorder {
  status(): Promise<RecorderStatus> {
    return invoke<RecorderStatus>("meeting_recorder_status");
  }

  requestPermission(kind: PermissionKind): Promise<unknown> {
    return invoke("meeting_request_permission", { kind });
  }

  async openSettings(kind: PermissionKind): Promise<void> {
    await invoke("meeting_open_settings", { kind });
  }

  async start(meetingId: string, { serverUrl, token, userId }: RecorderCredentials): Promise<void> {
    await invoke("meeting_start", { meetingId, serverUrl, token, userId });
  }

  async stop(): Promise<void> {
    await invoke("meeting_stop");
  }

  async flush(meetingId: string): Promise<number> {
    return Number(await invoke("meeting_flush", { meetingId })) || 0;
  }

  async discard(meetingId: string): Promise<void> {
    await invoke("meeting_discard", { meetingId });
  }

  async signIn({ serverUrl, token, userId }: RecorderCredentials): Promise<void> {
    await invoke("meeting_uploads_sign_in", { serverUrl, token, userId });
  }

  async signOut(): Promise<void> {
    await invoke("meeting_uploads_sign_out");
  }

  onSegment(callback: (meetingId: string, segment: unknown) => void): Unsubscribe {
    return subscribe("meeting-segment", (payload) => {
      if (isPayload(payload) && typeof payload.meeting_id === "string") {
        callback(payload.meeting_id, payload.segment ?? null);
      }
    });
  }

  onUploadError(callback: (payload: UploadOutcome) => void): Unsubscribe {
    return subscribe("meeting-upload-error", (payload) => {
      if (isPayload(payload) && typeof payload.meeting_id === "string") callback(payload as unknown as UploadOutcome);
    });
  }

  onProblem(callback: (meetingId: string, message: string) => void): Unsubscribe {
    return subscribe("meeting-recorder-problem", (payload) => {
      if (isPayload(payload) && typeof payload.meeting_id === "string") {
        callback(payload.meeting_id, typeof payload.message === "string" ? payload.message : "");
      }
    });
  }

  onPending(callback: (payload: PendingCounts) => void): Unsubscribe {
    return subscribe("meeting-pending", (payload) => {
      if (isPayload(payload)) callback(payload as PendingCounts);
    });
  }

  onUnsendable(callback: (payload: UnsendableAudio) => void): Unsubscribe {
    return subscribe("meeting-unsendable", (payload) => {
      if (isPayload(payload) && typeof payload.user_id === "string" && isPayload(payload.meetings)) {
        callback(payload as unknown as UnsendableAudio);
      }
    });
  }
}
