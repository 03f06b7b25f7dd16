// What the recorder and uploader of meeting audio offer the web client, apart from the modules that
// implement it.

/** "granted", "denied", or another text that means not asked yet. */
export type PermissionState = string;
export type PermissionKind = "microphone" | "screen";

export interface ActiveRecordingInfo {
  meeting_id: string;
  started_at_ms: number;
}

export interface RecorderStatus {
  supported: boolean;
  microphone: PermissionState;
  screen: PermissionState;
  recording: ActiveRecordingInfo | null;
}

export interface RecorderCredentials {
  serverUrl: string;
  token: string;
  /** The signed-in user, so that the host sends each meeting's audio with its own user's token only. */
  userId: string;
}

/** What the uploader tells of a chunk it could not send. */
export interface UploadOutcome {
  meeting_id: string;
  status: number;
  code: string;
  message: string;
  will_retry: boolean;
}

/** Meeting id to the number of one-minute chunks still on disk. */
export type PendingCounts = Record<string, number>;

/** The audio on disk, per meeting, that the service refused to the user the uploader was signed in as. */
export interface UnsendableAudio {
  server_url: string;
  user_id: string;
  meetings: PendingCounts;
}

export type Unsubscribe = () => void;

export interface Recorder {
  status(): Promise<RecorderStatus>;
  requestPermission(kind: PermissionKind): Promise<unknown>;
  openSettings(kind: PermissionKind): Promise<void>;
  start(meetingId: string, credentials: RecorderCredentials): Promise<void>;
  stop(): Promise<void>;
  /** Uploads the meeting's waiting chunks now; answers how many are still on disk. */
  flush(meetingId: string): Promise<number>;
  discard(meetingId: string): Promise<void>;
  signIn(credentials: RecorderCredentials): Promise<void>;
  signOut(): Promise<void>;
  /** The segment is the service's transcript piece as it came, or null. */
  onSegment(callback: (meetingId: string, segment: unknown) => void): Unsubscribe;
  onUploadError(callback: (payload: UploadOutcome) => void): Unsubscribe;
  onProblem(callback: (meetingId: string, message: string) => void): Unsubscribe;
  onPending(callback: (payload: PendingCounts) => void): Unsubscribe;
  /** Audio on disk that the service refused to a user: it never goes with their token. */
  onUnsendable(callback: (payload: UnsendableAudio) => void): Unsubscribe;
}
