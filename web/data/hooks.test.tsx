import { act, render, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "./api";
import { AppProvider, useApp, type AppContextValue } from "./app";
import { useActivity, useMeeting, useMeetings, useTimeline } from "./hooks";
import { createQueryClient } from "./queryClient";
import { queryKeys } from "./queryKeys";
import { applyEventToTimelines } from "./timelineEvents";
import type { Timeline } from "./timeline";
import type { Message } from "./types";

type Answer = { status: number; body?: unknown };
type Route = (url: string, init?: RequestInit) => Answer | Promise<Answer>;

function setup(route: Route, role = "admin") {
  const fetch = vi.fn(async (url: string, init?: RequestInit) => {
    const { status, body } = await route(url, init);
    return new Response(body === undefined ? "" : JSON.stringify(body), { status });
  });
  vi.stubGlobal("fetch", fetch);
  const api = new ApiClient("https://svc.test", () => "tok");
  const queryClient = createQueryClient();
  const session = { token: "tok", user: { id: "u1", display_name: "Ada", role }, workspace: { id: "w", name: "W" } };
  const wrapper = ({ children }: { children: ReactNode }) => (
    <AppProvider api={api} realtime={null} initialSession={session} queryClient={queryClient}>
      {children}
    </AppProvider>
  );
  const paths = () => fetch.mock.calls.map(([u]) => u.replace("https://svc.test/app-api/v1/", ""));
  return { wrapper, queryClient, paths, api, session };
}

const msg = (id: number, thread_root_id: number | null = null) =>
  ({ id, thread_root_id, author: null, body: "", kind: "text", payload: null, reply_count: 0 }) as unknown as Message;

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("data hooks", () => {
  it.each([
    [404, 1],
    [500, 2],
  ])("useMeetings after a %i asks %i times", async (status, times) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { wrapper, paths } = setup(() => ({ status }));
    const { result } = renderHook(() => useMeetings(), { wrapper });
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    await waitFor(() => expect(result.current.isError).toBe(true));
    expect(paths()).toEqual(Array(times).fill("meetings"));
  });

  it("useMeeting polls while recording and stops once ready", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const statuses = ["recording", "finishing", "ready"];
    let n = 0;
    const { wrapper, paths } = setup(() => ({
      status: 200,
      body: { meeting: { id: "m1", status: statuses[Math.min(n++, 2)] } },
    }));
    const { result } = renderHook(() => useMeeting("m1"), { wrapper });
    await waitFor(() => expect(result.current.data?.meeting.status).toBe("recording"));
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(result.current.data?.meeting.status).toBe("ready");
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(paths()).toEqual(["meetings/m1", "meetings/m1", "meetings/m1"]);
  });

  it.each([
    ["admin", ["activity"]],
    ["member", []],
  ])("useActivity for an %s", async (role, expected) => {
    const { wrapper, paths } = setup(() => ({ status: 200, body: [] }), role);
    renderHook(() => useActivity(), { wrapper });
    await waitFor(() => expect(paths()).toEqual(expected));
    await new Promise((r) => setTimeout(r, 20));
    expect(paths()).toEqual(expected);
  });

  it("useTimeline merges the first page into what events left, and loadOlder pages back", async () => {
    const { wrapper, queryClient, paths } = setup((url) => {
      if (url.includes("before="))
        return { status: 200, body: { messages: [msg(5), msg(4), msg(6, 5)], has_more: false } };
      // An event arrives while the first page is on its way.
      queryClient.setQueryData<Timeline>(queryKeys.timeline("c1", null), { messages: [msg(9)], hasMore: false });
      return { status: 200, body: { messages: [msg(8), msg(7)], has_more: true } };
    });
    const { result } = renderHook(() => useTimeline("c1"), { wrapper });
    await waitFor(() => expect(result.current.data?.messages.map((m) => m.id)).toEqual([7, 8, 9]));
    expect(result.current.data?.hasMore).toBe(false);

    queryClient.setQueryData<Timeline>(queryKeys.timeline("c1", null), (t) => ({ ...t!, hasMore: true }));
    await act(() => result.current.loadOlder());
    expect(result.current.data).toMatchObject({ hasMore: false });
    expect(result.current.data?.messages.map((m) => m.id)).toEqual([4, 5, 7, 8, 9]);
    expect(paths()).toEqual(["conversations/c1/messages", "conversations/c1/messages?before=7"]);
    await act(() => result.current.loadOlder()); // nothing older: no request
    expect(paths()).toHaveLength(2);
  });

  it("useTimeline reads the first page again when a frame came before it landed", async () => {
    // The service's messages now; a page is read as it is asked for and answered after the frame has come.
    const held = [msg(7), msg(8)];
    const { wrapper, queryClient, paths } = setup(async () => {
      const body = { messages: held.slice().reverse(), has_more: false };
      if (held.length === 2) {
        held.push(msg(9));
        const frame = { type: "message.created", message: { ...msg(9), conversation_id: "c1" } } as const;
        applyEventToTimelines(queryClient, frame, "u1");
      }
      return { status: 200, body };
    });
    const { result } = renderHook(() => useTimeline("c1"), { wrapper });
    await waitFor(() => expect(result.current.data?.messages.map((m) => m.id)).toEqual([7, 8, 9]));
    expect(paths()).toEqual(["conversations/c1/messages", "conversations/c1/messages"]);
  });
});

describe("one session's answers and the next session", () => {
  it("a page that arrives after sign-out is written nowhere, and the next user fetches afresh", async () => {
    const privateFor = (id: number, user: string) =>
      ({ ...msg(id), kind: "private_answer", payload: { visible_to_user_id: user } }) as Message;
    let releaseOlder = () => {};
    const olderHeld = new Promise<void>((resolve) => (releaseOlder = resolve));
    let firstPages = 0;
    const { queryClient, paths, api, session } = setup(async (url, init) => {
      if (init?.method === "DELETE") return { status: 204 };
      if (url.includes("before=")) {
        await olderHeld;
        return { status: 200, body: { messages: [privateFor(5, "u1")], has_more: false } };
      }
      firstPages += 1;
      return { status: 200, body: { messages: [firstPages === 1 ? privateFor(10, "u1") : msg(20)], has_more: true } };
    });
    const seen: { app?: AppContextValue; timeline?: ReturnType<typeof useTimeline> } = {};
    function TimelineProbe() {
      seen.timeline = useTimeline("c1");
      return null;
    }
    function Probe() {
      seen.app = useApp();
      return seen.app.session ? <TimelineProbe /> : null;
    }
    render(
      <AppProvider api={api} realtime={null} initialSession={session} queryClient={queryClient}>
        <Probe />
      </AppProvider>,
    );
    const shown = () => seen.timeline?.data?.messages.map((m) => m.id);
    await waitFor(() => expect(shown()).toEqual([10]));

    let loading: Promise<void> = Promise.resolve();
    act(() => {
      loading = seen.timeline!.loadOlder();
    });
    await act(() => seen.app!.signOut());
    seen.timeline = undefined;
    releaseOlder();
    await act(() => loading);
    expect(queryClient.getQueryCache().getAll()).toEqual([]);

    const u2 = { token: "tok2", user: { id: "u2", display_name: "Ben", role: "member" }, workspace: session.workspace };
    await act(() => seen.app!.signedIn(u2, api));
    await waitFor(() => expect(shown()).toEqual([20]));
    expect(paths()).toEqual([
      "conversations/c1/messages",
      "conversations/c1/messages?before=10",
      "session",
      "conversations/c1/messages",
    ]);
  });
});
