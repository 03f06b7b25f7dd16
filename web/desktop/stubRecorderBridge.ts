// The recorder of a plain browser: it records nothing and never reports anything.
import type { PermissionKind, Recorder, RecorderStatus, Unsubscribe } from "./recorderTypes";

export const BROWSER_RECORDING_TEXT = "Recording works in the Vantle app for Mac.";

const nothing: Unsubscribe = () => {};

export class StubRecorderBridge implements Recorder {
  async status(): Promise<RecorderStatus> {
    return { supported: false, microphone: "denied", screen: "denied", recording: null };
  }
  async requestPermission(_kind: PermissionKind): Promise<unknown> {
    return "denied";
  }
  async openSettings(): Promise<void> {}
  async start(): Promise<void> {
    throw new Error(BROWSER_RECORDING_TEXT);
  }
  async stop(): Promise<void> {}
  async flush(): Promise<number> {
    return 0;
  }
  async discard(): Promise<void> {}
  async signIn(): Promise<void> {}
  async signOut(): Promise<void> {}
  onSegment(): Unsubscribe {
    return nothing;
  }
  onUploadError(): Unsubscribe {
    return nothing;
  }
  onProblem(): Unsubscribe {
    return nothing;
  }
  onPending(): Unsubscribe {
    return nothing;
  }
  onUnsendable(): Unsubscribe {
    return nothing;
  }
}
