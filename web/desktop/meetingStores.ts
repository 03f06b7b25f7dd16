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
  /** How many minutes of the meeting were refused for good so far: whatever came between, each is lost. */
  refused: Readonly<Record<string, RefusedMinutes>>;
  /** One-minute chunks of each meeting still waiting to upload. */
  pending: Readonly<Record<string, number>>;
}

interface RefusedMinutes {
  count: number;
  /** Every one of them came after the notes were written. */
  closed: boolean;
}

const noticesStore = createPageStore<MeetingNoticesState>({ notices: {}, refused: {}, pending: {} });

const own = (map: object, meetingId: string) => Object.prototype.hasOwnProperty.call(map, meetingId);

function withoutKey<T>(map: Readonly<Record<string, T>>, key: string): Record<string, T> {
  const rest = { ...map };
  delete rest[key];
  return rest;
}

/** A non-empty text sets the meeting's notice; null or an empty text removes it. */
export function setMeetingNotice(meetingId: string, text: string | null): void {
  const state = noticesStore.read();
  if (text) {
    if (own(state.notices, meetingId) && state.notices[meetingId] === text) return;
    noticesStore.write({ ...state, notices: { ...state.notices, [meetingId]: text } });
  } else if (own(state.notices, meetingId)) {
    noticesStore.write({ ...state, notices: withoutKey(state.notices, meetingId) });
  }
}

function refusedMinutesText({ count, closed }: RefusedMinutes): string {
  return closed ? `This meeting has ended, so ${count} minutes were not added.` : `${count} minutes were not added.`;
}

/**
 * A minute the service refused for good (`code` is the uploader's): the first shows its own sentence; more
 * of the same meeting, also after other notices or minutes that went through, turn the notice into one
 * sentence that counts them all. An empty sentence removes the notice, as `setMeetingNotice` does.
 */
export function setRefusedMinuteNotice(meetingId: string, code: string, message: string): void {
  const state = noticesStore.read();
  const prior = own(state.refused, meetingId) ? state.refused[meetingId] : null;
  if (!message) return setMeetingNotice(meetingId, null);
  const refused = { count: (prior?.count ?? 0) + 1, closed: (prior?.closed ?? true) && code === "meeting_closed" };
  noticesStore.write({
    ...state,
    notices: { ...state.notices, [meetingId]: prior ? refusedMinutesText(refused) : message },
    refused: { ...state.refused, [meetingId]: refused },
  });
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
  const count = own(pending, meetingId) ? Number(pending[meetingId]) : 0;
  return {
    notice: own(notices, meetingId) ? notices[meetingId] : null,
    pending: Number.isFinite(count) && count > 0 ? count : 0,
  };
}

export function readMeetingNotice(meetingId: string): MeetingNotice {
  return noticeOf(noticesStore.read(), meetingId);
}

export function useMeetingNotice(meetingId: string): MeetingNotice {
  return noticeOf(usePageStore(noticesStore), meetingId);
}

// Per meeting, the audio on this computer that the service refused to the signed-in user. It belongs to
// that user alone: each of their upload passes replaces it, and their sign-out empties it.
const unsendableStore = createPageStore<Readonly<Record<string, number>>>({});

export function replaceUnsendableAudio(counts: Record<string, number>): void {
  const positive = Object.entries(counts).filter(([, n]) => Number.isFinite(Number(n)) && Number(n) > 0);
  unsendableStore.write(Object.fromEntries(positive.map(([id, n]) => [id, Number(n)])));
}

/** The meetings' audio is gone from this computer. */
export function forgetUnsendableAudio(meetingIds: readonly string[]): void {
  const rest = { ...unsendableStore.read() };
  for (const id of meetingIds) delete rest[id];
  unsendableStore.write(rest);
}

/** Meeting id to its minutes of audio here that will never go with the signed-in user's token. */
export function useUnsendableAudio(): Readonly<Record<string, number>> {
  return usePageStore(unsendableStore);
}
