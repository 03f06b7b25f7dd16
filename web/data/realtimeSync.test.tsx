import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notifyUser } from "../desktop/bridge";
import { CableClient, type CableSocket, type CableStatus, type RealtimeFrame } from "./cable";
import { useApp } from "./app";
import { createQueryClient } from "./queryClient";
import { queryKeys } from "./queryKeys";
import { handleFrame, useRealtimeSync } from "./realtimeSync";
import { navigate, resetNav, type NavPatch } from "./router";
import { ADA, conversation, message, signedInWrapper } from "./testFixtures";
import type { Timeline } from "./timeline";
import type { Conversation, Message } from "./types";

vi.mock("../desktop/bridge", async (original) => ({
  ...(await original<typeof import("../desktop/bridge")>()),
  notifyUser: vi.fn(async () => {}),
}));

let queryClient: ReturnType<typeof createQueryClient>;
const root = message(1400, { author: { id: 11, display_name: "Ada Park" }, body: "Who covers Friday?" });

function seed() {
  queryClient = createQueryClient();
  queryClient.setQueryData<Conversation[]>(queryKeys.conversations, [
    conversation(101, { kind: "vek_dm", name: "Vek" }),
    conversation(102, { name: "general" }),
    conversation(103, { name: "design" }),
  ]);
  queryClient.setQueryData<Timeline>(queryKeys.timeline(102), { messages: [root], hasMore: false });
  queryClient.setQueryData<Timeline>(queryKeys.timeline(102, 1400), { messages: [root], hasMore: false });
}

const listed = (id: number) =>
  queryClient.getQueryData<Conversation[]>(queryKeys.conversations)!.find((c) => c.id === id)!;
const ids = (key: readonly unknown[]) => queryClient.getQueryData<Timeline>(key)?.messages.map((m) => m.id);
const created = (m: Message): RealtimeFrame => ({ type: "message.created", message: m });

beforeEach(() => {
  seed();
  resetNav();
  vi.mocked(notifyUser).mockClear();
});
afterEach(() => vi.restoreAllMocks());

describe("handleFrame", () => {
  const at = (view: NavPatch["view"]) => ({ view }) as NavPatch;
  const channel103 = at({ name: "conversation", id: 103 });
  const channel102 = at({ name: "conversation", id: 102 });
  const vek = { author: null };
  it.each<[string, RealtimeFrame, NavPatch, boolean, { unread: number; notified: string | null }]>([
    ["a message in a channel not on screen", created(message(1500)), channel103, true, { unread: 1, notified: null }],
    [
      "the same while the channel is open with focus",
      created(message(1500)),
      channel102,
      true,
      { unread: 0, notified: null },
    ],
    [
      "the same while the channel is open without focus",
      created(message(1500)),
      channel102,
      false,
      { unread: 1, notified: null },
    ],
    [
      "the user's own message",
      created(message(1500, { author: { id: 11, display_name: "Ada" }, body: "@Ada" })),
      channel103,
      false,
      { unread: 0, notified: null },
    ],
    [
      "the user's own message, the id as text",
      created(message(1500, { author: { id: "11", display_name: "Ada" }, body: "@Ada" })),
      channel103,
      false,
      { unread: 0, notified: null },
    ],
    ["a reply", created(message(1500, { thread_root_id: 1400 })), channel103, true, { unread: 0, notified: null }],
    [
      "a private answer for someone else",
      created(message(1500, { ...vek, kind: "private_answer", body: "@Ada", payload: { visible_to_user_id: 12 } })),
      channel103,
      false,
      { unread: 0, notified: null },
    ],
    [
      "a mention of the first name in the background",
      created(message(1500, { body: "@Ada can you?" })),
      channel103,
      false,
      { unread: 1, notified: "Ben Ortiz in #general" },
    ],
    [
      "a mention glued to a word",
      created(message(1500, { body: "hey@Ada" })),
      channel103,
      false,
      { unread: 1, notified: null },
    ],
    [
      "a mention while the window has focus",
      created(message(1500, { body: "@Ada" })),
      channel103,
      true,
      { unread: 1, notified: null },
    ],
    [
      "Vek's answer in a thread the user started",
      created(message(1500, { ...vek, kind: "answer", thread_root_id: 1400 })),
      channel103,
      false,
      { unread: 0, notified: "Vek in #general" },
    ],
    [
      "Vek's working card in that thread",
      created(message(1500, { ...vek, kind: "working", thread_root_id: 1400 })),
      channel103,
      false,
      { unread: 0, notified: null },
    ],
    [
      "an update",
      { type: "message.updated", message: { ...root, body: "edited" } },
      channel103,
      false,
      { unread: 0, notified: null },
    ],
  ])("%s", (_label, frame, nav, focused, expected) => {
    vi.spyOn(document, "hasFocus").mockReturnValue(focused);
    navigate(nav);
    handleFrame(queryClient, frame, ADA);
    expect(listed(102).unread_count).toBe(expected.unread);
    expect(listed(102).last_message_id).toBe(expected.unread ? frame.message.id : null);
    expect(vi.mocked(notifyUser).mock.calls.map((c) => c[0])).toEqual(expected.notified ? [expected.notified] : []);
  });

  it("a reply joins its thread and raises the root's reply count in the top level once", () => {
    const reply = message(1500, { thread_root_id: 1400 });
    handleFrame(queryClient, created(reply), ADA);
    expect(ids(queryKeys.timeline(102, 1400))).toEqual([1400, 1500]);
    const top = queryClient.getQueryData<Timeline>(queryKeys.timeline(102))!;
    expect(top.messages.map((m) => [m.id, m.reply_count, m.last_reply_at])).toEqual([[1400, 1, reply.created_at]]);
  });

  it("an update replaces the message in every timeline; a private answer for someone else enters none", () => {
    handleFrame(queryClient, { type: "message.updated", message: { ...root, body: "edited" } }, ADA);
    expect(queryClient.getQueryData<Timeline>(queryKeys.timeline(102, 1400))!.messages[0].body).toBe("edited");
    handleFrame(
      queryClient,
      created(message(1501, { kind: "private_answer", author: null, payload: { visible_to_user_id: 12 } })),
      ADA,
    );
    expect(ids(queryKeys.timeline(102))).toEqual([1400]);
  });

  it("an approval message marks the approvals list for a refetch; other kinds do not", () => {
    queryClient.setQueryData(queryKeys.approvals, []);
    handleFrame(queryClient, created(message(1500)), ADA);
    expect(queryClient.getQueryState(queryKeys.approvals)?.isInvalidated).toBe(false);
    handleFrame(
      queryClient,
      { type: "message.updated", message: message(1500, { kind: "approval", author: null }) },
      ADA,
    );
    expect(queryClient.getQueryState(queryKeys.approvals)?.isInvalidated).toBe(true);
  });
});

describe("useRealtimeSync", () => {
  function fakeCable() {
    const subscribed: string[][] = [];
    let current: string[] = [];
    const handlers = new Map<string, (frame: unknown) => void>();
    const status = new Set<(s: CableStatus) => void>();
    const reconnect = new Set<() => void>();
    const cable = {
      subscribe(id: string, cb: (frame: unknown) => void) {
        current = [...current, id];
        subscribed.push(current);
        handlers.set(id, cb);
        return () => {
          current = current.filter((x) => x !== id);
          handlers.delete(id);
        };
      },
      onStatus(cb: (s: CableStatus) => void) {
        status.add(cb);
        return () => status.delete(cb);
      },
      onReconnect(cb: () => void) {
        reconnect.add(cb);
        return () => reconnect.delete(cb);
      },
    };
    return {
      cable: cable as unknown as CableClient,
      subscribedNow: () => current,
      subscribeCalls: () => subscribed.length,
      deliver: (id: string, frame: RealtimeFrame) => handlers.get(id)?.(frame),
      report: (s: CableStatus) => status.forEach((cb) => cb(s)),
      reconnect: () => reconnect.forEach((cb) => cb()),
    };
  }

  function setup(realtime?: CableClient) {
    const fetch = vi.fn(async (url: string) => {
      const path = url.replace("https://svc.test/app-api/v1/", "");
      if (path === "conversations")
        return new Response(JSON.stringify(queryClient.getQueryData(queryKeys.conversations)));
      if (path.startsWith("conversations/102/messages"))
        return new Response(JSON.stringify({ messages: [root, message(1600)], has_more: false }));
      return new Response("[]");
    });
    vi.stubGlobal("fetch", fetch);
    const fake = fakeCable();
    const hook = renderHook(() => useRealtimeSync(), {
      wrapper: signedInWrapper(queryClient, { realtime: realtime ?? fake.cable }),
    });
    return { ...fake, hook, fetch };
  }
  afterEach(() => vi.unstubAllGlobals());

  it("subscribes to the joined conversations by their text ids, renewed only when that set changes", async () => {
    const { subscribedNow, subscribeCalls } = setup();
    await waitFor(() => expect(subscribedNow()).toEqual(["101", "102", "103"]));
    const calls = subscribeCalls();
    act(() => {
      queryClient.setQueryData<Conversation[]>(queryKeys.conversations, (list) =>
        list!.map((c) => ({ ...c, unread_count: 4, name: `${c.name}-x` })),
      );
    });
    expect(subscribeCalls()).toBe(calls);
    act(() => {
      queryClient.setQueryData<Conversation[]>(queryKeys.conversations, (list) =>
        list!.map((c) => (c.id === 103 ? { ...c, member: false } : c)),
      );
    });
    await waitFor(() => expect(subscribedNow()).toEqual(["101", "102"]));
  });

  it("dispatches delivered frames and reports the connection status", async () => {
    const { subscribedNow, deliver, report, hook } = setup();
    expect(hook.result.current).toBe("connecting");
    await waitFor(() => expect(subscribedNow()).toContain("103"));
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    act(() => deliver("103", created(message(1500, { conversation_id: 103 }))));
    expect(listed(103).unread_count).toBe(1);
    act(() => report("open"));
    expect(hook.result.current).toBe("open");
    act(() => report("closed"));
    expect(hook.result.current).toBe("closed");
  });

  it("shows the status the client reached before the shell listened", () => {
    // The client connects as it is made; the service can welcome it before the shell mounts.
    const socket: CableSocket = { readyState: 1, send() {}, close() {}, onmessage: null, onclose: null, onerror: null };
    const client = new CableClient(
      "wss://svc.test/cable",
      () => "tok",
      () => socket,
    );
    socket.onmessage?.({ data: JSON.stringify({ type: "welcome" }) });
    const { hook } = setup(client);
    expect(hook.result.current).toBe("open");
    hook.unmount();
    client.close();
  });

  it("after a reconnection refetches the lists and every cached timeline", async () => {
    const { reconnect, fetch, subscribedNow } = setup();
    await waitFor(() => expect(subscribedNow()).toHaveLength(3));
    queryClient.setQueryData(queryKeys.approvals, []);
    fetch.mockClear();
    act(() => reconnect());
    await waitFor(() => expect(ids(queryKeys.timeline(102))).toEqual([1400, 1600]));
    const paths = fetch.mock.calls.map(([u]) => String(u).replace("https://svc.test/app-api/v1/", ""));
    expect(paths).toEqual(
      expect.arrayContaining([
        "conversations",
        "conversations/102/messages",
        "conversations/102/messages?thread_root_id=1400",
      ]),
    );
    expect(queryClient.getQueryState(queryKeys.approvals)?.isInvalidated).toBe(true);
  });

  it("a refetch answered after a sign-out writes nothing into the emptied cache", async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const list = queryClient.getQueryData(queryKeys.conversations);
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init?: RequestInit) => {
        const path = url.replace("https://svc.test/app-api/v1/", "");
        if (init?.method === "DELETE") return new Response(null, { status: 204 });
        if (path === "conversations") return new Response(JSON.stringify(list));
        if (path.startsWith("conversations/102/messages")) await held;
        return new Response(JSON.stringify({ messages: [root], has_more: false }));
      }),
    );
    const fake = fakeCable();
    const { result } = renderHook(() => ({ status: useRealtimeSync(), app: useApp() }), {
      wrapper: signedInWrapper(queryClient, { realtime: fake.cable }),
    });
    await waitFor(() => expect(fake.subscribedNow()).toHaveLength(3));
    act(() => fake.reconnect());
    await act(() => result.current.app.signOut());
    release();
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(queryClient.getQueryData(queryKeys.timeline(102))).toBeUndefined();
    expect(queryClient.getQueryData(queryKeys.timeline(102, 1400))).toBeUndefined();
  });
});
