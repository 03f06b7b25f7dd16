// Meeting screens under test: a signed-in app whose client brings a recorder that records its calls
// and lets the test send the host's events, and a service answered by a table of routes.
import { act, render } from "@testing-library/react";
import { Fragment, type ReactNode } from "react";
import { vi } from "vitest";
import { ApiClient } from "../../data/api";
import { AppProvider, useApp, type AppContextValue } from "../../data/app";
import { createQueryClient } from "../../data/queryClient";
import { ADA, BEN, NORTHWIND, TEST_SERVER } from "../../data/testFixtures";
import type { ActionItem, Meeting, MeetingDetail, TranscriptSegment } from "../../data/types";
import type { PendingCounts, Recorder, RecorderStatus, UnsendableAudio, UploadOutcome } from "../../desktop/recorder";

export const NOT_SUPPORTED: RecorderStatus = {
  supported: false,
  microphone: "denied",
  screen: "denied",
  recording: null,
};
export const GRANTED: RecorderStatus = { supported: true, microphone: "granted", screen: "granted", recording: null };

export interface FakeRecorder extends Recorder {
  /** Each call as "method" or "method arg...", in order. */
  calls: string[];
  emitSegment(meetingId: string, segment: unknown): void;
  emitUploadError(outcome: UploadOutcome): void;
  emitProblem(meetingId: string, message: string): void;
  emitPending(pending: PendingCounts): void;
  emitUnsendable(unsendable: UnsendableAudio): void;
  listeners(): number;
}

type Overrides = Partial<Pick<Recorder, "status" | "requestPermission" | "start" | "stop" | "flush" | "discard">>;

export function fakeRecorder(overrides: Overrides = {}): FakeRecorder {
  const calls: string[] = [];
  const sets = {
    segment: new Set<unknown>(),
    error: new Set<unknown>(),
    problem: new Set<unknown>(),
    pending: new Set<unknown>(),
    unsendable: new Set<unknown>(),
  };
  const note = (entry: string) => calls.push(entry);
  const on =
    (set: Set<unknown>) =>
    (callback: unknown): (() => void) => {
      set.add(callback);
      return () => set.delete(callback);
    };
  const each = <A extends unknown[]>(set: Set<unknown>, ...args: A) =>
    [...set].forEach((cb) => (cb as (...a: A) => void)(...args));
  return {
    calls,
    status: async () => {
      note("status");
      return overrides.status ? overrides.status() : NOT_SUPPORTED;
    },
    requestPermission: async (kind) => {
      note(`requestPermission ${kind}`);
      return overrides.requestPermission ? overrides.requestPermission(kind) : "denied";
    },
    openSettings: async (kind) => void note(`openSettings ${kind}`),
    start: async (id, creds) => {
      note(`start ${id} ${creds.serverUrl} ${creds.token} ${creds.userId}`);
      if (overrides.start) await overrides.start(id, creds);
    },
    stop: async () => {
      note("stop");
      if (overrides.stop) await overrides.stop();
    },
    flush: async (id) => {
      note(`flush ${id}`);
      return overrides.flush ? overrides.flush(id) : 0;
    },
    discard: async (id) => {
      note(`discard ${id}`);
      if (overrides.discard) await overrides.discard(id);
    },
    signIn: async (creds) => void note(`signIn ${creds.serverUrl} ${creds.token} ${creds.userId}`),
    signOut: async () => void note("signOut"),
    onSegment: on(sets.segment),
    onUploadError: on(sets.error),
    onProblem: on(sets.problem),
    onPending: on(sets.pending),
    onUnsendable: on(sets.unsendable),
    emitSegment: (id, segment) => each(sets.segment, id, segment),
    emitUploadError: (outcome) => each(sets.error, outcome),
    emitProblem: (id, message) => each(sets.problem, id, message),
    emitPending: (pending) => each(sets.pending, pending),
    emitUnsendable: (unsendable) => each(sets.unsendable, unsendable),
    listeners: () => Object.values(sets).reduce((n, set) => n + set.size, 0),
  };
}

export function meeting(fields: Partial<Meeting> = {}): Meeting {
  return {
    id: "m1",
    title: "Design review",
    started_at: "2026-03-02T10:00:00.000Z",
    ended_at: null,
    status: "recording",
    user_notes: null,
    summary: "",
    notes: "",
    failure_reason: null,
    credits_used: null,
    ...fields,
  };
}

export function segment(sequence: number, source: string, fields: Partial<TranscriptSegment> = {}): TranscriptSegment {
  return { source, sequence, offset_ms: sequence * 60_000, status: "done", text: `${source} ${sequence}`, ...fields };
}

export function actionItem(id: string, fields: Partial<ActionItem> = {}): ActionItem {
  return { id, text: `Item ${id}`, owner_hint: null, status: "offered", run_id: null, ...fields };
}

export function detail(fields: Partial<Meeting> = {}, rest: Partial<MeetingDetail> = {}): MeetingDetail {
  return { meeting: meeting(fields), segments: [], action_items: [], ...rest };
}

export type Answer = { status?: number; body?: unknown };
export type Route = Answer | ((body: unknown) => Answer | Promise<Answer>);

export interface Sent {
  method: string;
  path: string;
  body: unknown;
  /** The Authorization header, or null. */
  auth: string | null;
}

/** What a signed-in shell does: shows `children` only while signed in, anew for every user. */
export function WhileSignedIn({ children }: { children: ReactNode }) {
  const { session } = useApp();
  return session ? <Fragment key={session.user.id}>{children}</Fragment> : null;
}

function Probe({ into }: { into: { current: AppContextValue | null } }) {
  into.current = useApp();
  return null;
}

/** Renders `ui` signed in as Ada, the client's recorder being `recorder`. */
export function renderMeetings(
  ui: ReactNode,
  { recorder = fakeRecorder(), routes = {} }: { recorder?: Recorder; routes?: Record<string, Route> } = {},
) {
  const sent: Sent[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = String(url).replace(`${TEST_SERVER}/app-api/v1/`, "");
      const method = init.method ?? "GET";
      const body = typeof init.body === "string" ? JSON.parse(init.body) : (init.body ?? null);
      const auth = (init.headers as Record<string, string> | undefined)?.Authorization ?? null;
      sent.push({ method, path, body, auth });
      const route = routes[`${method} ${path}`];
      const answer =
        typeof route === "function" ? await route(body) : (route ?? { status: 404, body: { error: "not_found" } });
      const status = answer.status ?? 200;
      return new Response(status === 204 ? null : JSON.stringify(answer.body ?? null), { status });
    }),
  );
  const queryClient = createQueryClient();
  queryClient.setDefaultOptions({ queries: { retry: false, refetchOnWindowFocus: false, staleTime: 30_000 } });
  const api = new ApiClient(TEST_SERVER, () => "tok");
  api.mockRecorder = () => recorder;
  const session = { token: "tok", user: ADA, workspace: NORTHWIND };
  const app: { current: AppContextValue | null } = { current: null };
  const view = render(
    <AppProvider api={api} realtime={null} initialSession={session} queryClient={queryClient}>
      <Probe into={app} />
      {ui}
    </AppProvider>,
  );
  const sentTo = (method: string, path: string) => sent.filter((s) => s.method === method && s.path === path);
  /** Ada signs out; the promise ends when the sign-out has. */
  const signOut = () => act(() => app.current!.signOut());
  /** The same, outside act, for a test that looks on while the sign-out waits. */
  const startSignOut = () => app.current!.signOut();
  /** Ada signs out and Ben signs in on the same client. */
  const switchToBen = async () => {
    await signOut();
    await act(() => app.current!.signedIn({ token: "tok2", user: BEN, workspace: NORTHWIND }, api));
  };
  return { ...view, api, queryClient, sent, sentTo, switchToBen, signOut, startSignOut };
}

/** A promise the test settles when it wants. */
export function held<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (error: unknown) => void = () => {};
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
