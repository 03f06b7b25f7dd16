// Workspace pages under test: a real query cache and app context, and a stand-in service whose answers
// a test sets per request and may change between fetches, with every request recorded.
import { cleanup, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, vi } from "vitest";
import { ApiClient } from "../../data/api";
import { AppProvider, type Session } from "../../data/app";
import { createQueryClient } from "../../data/queryClient";
import type { User } from "../../data/types";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

export interface Answer {
  status: number;
  body?: unknown;
}
export type Reply = Answer | Promise<Answer> | ((body: unknown) => Answer | Promise<Answer>);

export interface Sent {
  method: string;
  path: string;
  body: unknown;
}

export const ADMIN: User = { id: 11, display_name: "Ada Park", role: "admin" };
export const MEMBER: User = { id: 12, display_name: "Ben Ortiz", role: "member" };

export const ok = (body: unknown): Answer => ({ status: 200, body });
export const done: Answer = { status: 204 };
export const failure = (status: number, body: unknown = { error: "error" }): Answer => ({ status, body });

/** An answer that waits until the test lets it go. */
export function held() {
  let release: (answer: Answer) => void = () => {};
  const promise = new Promise<Answer>((resolve) => (release = resolve));
  return { promise, release };
}

/**
 * Renders a page signed in as `user`. `answers` maps "METHOD path" to the reply; the map stays live,
 * so a test changes what the next fetch sees by setting a key. Unknown requests answer 404.
 */
export function renderPage(page: ReactElement, answers: Record<string, Reply>, user: User = ADMIN) {
  const sent: Sent[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = url.replace("https://svc.test/app-api/v1/", "");
      const method = init.method ?? "GET";
      const body = typeof init.body === "string" ? JSON.parse(init.body) : null;
      sent.push({ method, path, body });
      const reply = answers[`${method} ${path}`];
      const answer = typeof reply === "function" ? await reply(body) : await (reply ?? failure(404));
      const text = answer.body === undefined ? null : JSON.stringify(answer.body);
      return new Response(answer.status === 204 ? null : text, { status: answer.status });
    }),
  );
  const queryClient = createQueryClient();
  // One try per fetch, so a failed load shows at once.
  queryClient.setDefaultOptions({ queries: { ...queryClient.getDefaultOptions().queries, retry: false } });
  const session: Session = { token: "tok", user, workspace: { id: 1, name: "Northwind" } };
  const api = new ApiClient("https://svc.test", () => "tok");
  const view = render(
    <AppProvider api={api} realtime={null} initialSession={session} queryClient={queryClient}>
      {page}
    </AppProvider>,
  );
  const requested = (method: string, path: string) => sent.filter((r) => r.method === method && r.path === path).length;
  return { ...view, sent, requested, queryClient, answers };
}
