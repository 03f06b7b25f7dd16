// Cards under test: a real query cache holding one conversation's timeline, rendered through
// MessageBody, and a stand-in for the service's answers with their requests recorded.
import { cleanup, render } from "@testing-library/react";
import { afterEach, vi } from "vitest";
import { ApiClient } from "../../data/api";
import { AppProvider } from "../../data/app";
import { useTimeline } from "../../data/hooks";
import { createQueryClient } from "../../data/queryClient";
import { queryKeys } from "../../data/queryKeys";
import type { RealtimeFrame } from "../../data/cable";
import { applyEventToTimelines } from "../../data/timelineEvents";
import type { Message } from "../../data/types";
import { MessageBody } from "./MessageBody";

export const CONVERSATION = 7;

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

export function message(id: number, kind: string, payload: unknown, fields: Partial<Message> = {}): Message {
  return {
    id,
    conversation_id: CONVERSATION,
    thread_root_id: null,
    author: null,
    body: `Body of ${id}`,
    run_id: null,
    attachments: [],
    reply_count: 0,
    last_reply_at: null,
    created_at: "2026-03-02T10:00:00Z",
    edited_at: null,
    deleted_at: null,
    kind,
    payload: payload as Message["payload"],
    ...fields,
  };
}

export interface Answer {
  status: number;
  body?: unknown;
}
export type Route = (method: string, path: string, body: unknown) => Answer | Promise<Answer>;

export interface Sent {
  method: string;
  path: string;
  body: unknown;
}

function Timeline() {
  const { data } = useTimeline(CONVERSATION);
  return (
    <>
      {data?.messages.map((m) => (
        <div key={m.id} data-id={m.id}>
          <MessageBody message={m} />
        </div>
      ))}
    </>
  );
}

export function renderCards(messages: Message[], route: Route = () => ({ status: 204 })) {
  const sent: Sent[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = url.replace("https://svc.test/app-api/v1/", "");
      const body = typeof init.body === "string" ? JSON.parse(init.body) : (init.body ?? null);
      const method = init.method ?? "GET";
      sent.push({ method, path, body });
      const answer = await route(method, path, body);
      const text = answer.body === undefined ? null : JSON.stringify(answer.body);
      return new Response(answer.status === 204 ? null : text, { status: answer.status });
    }),
  );
  const queryClient = createQueryClient();
  queryClient.setQueryData(queryKeys.timeline(CONVERSATION), { messages, hasMore: false });
  const session = {
    token: "tok",
    user: { id: 11, display_name: "Ada Park", role: "admin" },
    workspace: { id: 1, name: "Northwind" },
  };
  const api = new ApiClient("https://svc.test", () => "tok");
  const view = render(
    <AppProvider api={api} realtime={null} initialSession={session} queryClient={queryClient}>
      <Timeline />
    </AppProvider>,
  );
  const row = (id: number) => view.container.querySelector(`[data-id="${id}"]`) as HTMLElement;
  /** A frame from the service, as the realtime dispatch applies it. */
  const serviceUpdate = (m: Message) => {
    const frame: RealtimeFrame = { type: "message.updated", message: m };
    applyEventToTimelines(queryClient, frame, session.user.id);
  };
  const cached = (id: number) =>
    queryClient
      .getQueryData<{ messages: Message[] }>(queryKeys.timeline(CONVERSATION))
      ?.messages.find((m) => m.id === id);
  return { ...view, sent, row, serviceUpdate, cached, queryClient };
}

/** An answer that waits until the test lets it go. */
export function held() {
  let release: (answer: Answer) => void = () => {};
  const promise = new Promise<Answer>((resolve) => (release = resolve));
  return { promise, release };
}
