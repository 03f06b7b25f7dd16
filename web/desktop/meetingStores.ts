// Page-wide meeting state: the record link, the meeting this computer records, and the uploader's
// notices and waiting counts per meeting. Read by the sign-in screens, the shells and the meeting views.
import { createPageStore, usePageStore } from "./pageStore";

// Set by a record link; lives for the page, so it survives sign-in and sign-out.
const recordIntentStore = createPageStore(false);

export const recordIntent = {
  set: (): void => recordIntentStore.write(true),
  clear: (): void => recordIntentStore.write(false),
  read: recordIntentStore.read,
  subscribe: recordIntentStore.subscribe,
};

/** Uses up a pending record link: true exactly once per link. */
export function consumeRecordIntent(): boolean {
  if (!recordIntent.read()) return false;
  recordIntent.clear();
  return true;
}

export function useRecordIntent(): boolean {
  return usePageStore(recordIntentStore);
}

export interface ActiveRecording {
  meetingId: string;
  startedAtMs: number;
}

// The meeting this computer records, or null.
const activeRecordingStore = createPageStore<ActiveRecording | null>(null);

export const activeRecording = {
  set: (value: ActiveRecording | null): void => {
    const current = activeRecordingStore.read();
    // The same recording read again from the host is no news to the screens.
    if (value && current && value.meetingId === current.meetingId && value.startedAtMs === current.startedAtMs) return;
    activeRecordingStore.write(value);
  },
  read: activeRecordingStore.read,
  subscribe: activeRecordingStore.subscribe,
};

export function useActiveRecording(): ActiveRecording | null {
  return usePageStore(activeRecordingStore);
}

interface MeetingNoticesState {
  /** The last upload problem of each meeting, until a segment of it arrives. */
  notices: Readonly<Record<string, string>>;
  /** One-minute chunks of each meeting still waiting to upload. */
  pending: Readonly<Record<string, number>>;
}

const noticesStore = createPageStore<MeetingNoticesState>({ notices: {}, pending: {} });

/** A non-empty text sets the meeting's notice; null or an empty text removes it. */
export function setMeetingNotice(meetingId: string, text: string | null): void {
  const state = noticesStore.read();
  const has = Object.prototype.hasOwnProperty.call(state.notices, meetingId);
  if (text) {
    if (has && state.notices[meetingId] === text) return;
    noticesStore.write({ ...state, notices: { ...state.notices, [meetingId]: text } });
  } else if (has) {
    const notices = { ...state.notices };
    delete notices[meetingId];
    noticesStore.write({ ...state, notices });
  }
}

/** The whole waiting map is replaced: a meeting missing from it has nothing waiting. */
export function replacePendingCounts(pending: Record<string, number>): void {
  noticesStore.write({ ...noticesStore.read(), pending: { ...pending } });
}

export interface MeetingNotice {
  notice: string | null;
  pending: number;
}

function noticeOf({ notices, pending }: MeetingNoticesState, meetingId: string): MeetingNotice {
  const own = (map: object) => Object.prototype.hasOwnProperty.call(map, meetingId);
  const count = own(pending) ? Number(pending[meetingId]) : 0;
  return {
    notice: own(notices) ? notices[meetingId] : null,
    pending: Number.isFinite(count) && count > 0 ? count : 0,
  };
}

export function readMeetingNotice(meetingId: string): MeetingNotice {
  return noticeOf(noticesStore.read(), meetingId);
}

export function useMeetingNotice(meetingId: string): MeetingNotice {
  return noticeOf(usePageStore(noticesStore), meetingId);
}
