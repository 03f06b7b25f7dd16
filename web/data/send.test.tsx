import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notifyUser } from "../desktop/bridge";
import { useApp } from "./app";
import { queryKeys } from "./queryKeys";
import { createQueryClient } from "./queryClient";
import { handleFrame } from "./realtimeSync";
import { resetNav } from "./router";
import { SIGNED_OUT_SEND_TEXT, useSend } from "./send";
import { skippedFilesText, useSkippedFiles } from "./skippedFiles";
import { ADA, BEN, conversation, message, NORTHWIND, signedInWrapper, TEST_SERVER } from "./testFixtures";
import { isLocalId, type Timeline } from "./timeline";
import type { Conversation, Id, Message, PostedMessage } from "./types";

vi.mock("../desktop/bridge", async (original) => ({
  ...(await original<typeof import("../desktop/bridge")>()),
  notifyUser: vi.fn(async () => {}),
}));

let queryClient: ReturnType<typeof createQueryClient>;
let answers: { resolve: (m: PostedMessage) => void; reject: (status: number) => void }[];
const root = message(1400, { author: { id: 12, display_name: "Ben Ortiz" } });

beforeEach(() => {
  resetNav();
  vi.mocked(notifyUser).mockClear();
  queryClient = createQueryClient();
  queryClient.setQueryData<Conversation[]>(queryKeys.conversations, [
    conversation(101, { kind: "vek_dm", name: "Vek" }),
    conversation(102, { name: "general" }),
  ]);
  for (const c of [101, 102]) {
    queryClient.setQueryData<Timeline>(queryKeys.timeline(c), {
      messages: c === 102 ? [root] : [],
      hasMore: false,
    });
  }
  queryClient.setQueryData<Timeline>(queryKeys.timeline(102, 1400), { messages: [root], hasMore: false });
  answers = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(
      () =>
        new Promise<Response>((resolve) => {
          answers.push({
            resolve: (m) => resolve(new Response(JSON.stringify(m), { status: 201 })),
            reject: (status) => resolve(new Response(JSON.stringify({ error: "x", message: "Nope." }), { status })),
          });
        }),
    ),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function renderSend(conversationId: Id, threadRootId: Id | null = null, isDm = false) {
  const wrapper = signedInWrapper(queryClient);
  return renderHook(() => useSend(conversationId, threadRootId, isDm), { wrapper }).result;
}

const timeline = (c: Id, r: Id | null = null) => queryClient.getQueryData<Timeline>(queryKeys.timeline(c, r))!.messages;
const onIt = (c: Id, r: Id | null = null) => queryClient.getQueryData(queryKeys.vekPending(c, r)) ?? null;
const own = (id: number, fields: Partial<Message> = {}) =>
  message(id, { author: { id: ADA.id, display_name: ADA.display_name }, ...fields });
const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));

describe("useSend", () => {
  it("shows the optimistic copy at once at the end of the top level", async () => {
    const send = renderSend(102);
    let done!: Promise<void>;
    act(() => {
      done = send.current("hello", []);
    });
    const copy = timeline(102).at(-1)!;
    expect(isLocalId(copy.id)).toBe(true);
    expect(copy).toMatchObject({ body: "hello", author: { id: 11 }, thread_root_id: null, kind: "text" });
    answers[0].resolve(own(1500, { body: "hello" }));
    await act(() => done);
    expect(timeline(102).map((m) => m.id)).toEqual([1400, 1500]);
  });

  it.each([
    ["the echo before the answer", true],
    ["the answer before the echo", false],
  ])(
    "%s: the service's copy replaces the optimistic one exactly once, with no unread mark or notification",
    async (_label, echoFirst) => {
      vi.spyOn(document, "hasFocus").mockReturnValue(false);
      const send = renderSend(102);
      let done!: Promise<void>;
      act(() => {
        done = send.current("@Ada note to self", []);
      });
      // The service spells the author's id as text: still the user.
      const served = own(1500, { body: "@Ada note to self", author: { id: "11", display_name: "Ada Park" } });
      const echo = () => handleFrame(queryClient, { type: "message.created", message: served }, ADA);
      if (echoFirst) echo();
      answers[0].resolve({ ...served, skipped_files: [] });
      await act(() => done);
      if (!echoFirst) echo();
      expect(timeline(102).map((m) => m.id)).toEqual([1400, 1500]);
      const general = queryClient.getQueryData<Conversation[]>(queryKeys.conversations)![1];
      expect(general.unread_count).toBe(0);
      expect(notifyUser).not.toHaveBeenCalled();
    },
  );

  it("two identical sends each leave exactly one copy", async () => {
    const send = renderSend(102);
    let first!: Promise<void>, second!: Promise<void>;
    act(() => {
      first = send.current("same", []);
      second = send.current("same", []);
    });
    expect(timeline(102).filter((m) => isLocalId(m.id))).toHaveLength(2);
    handleFrame(queryClient, { type: "message.created", message: own(1500, { body: "same" }) }, ADA);
    expect(timeline(102).map((m) => isLocalId(m.id) || m.id)).toEqual([1400, 1500, true]);
    answers[0].resolve(own(1500, { body: "same" }));
    await act(() => first);
    expect(timeline(102).map((m) => isLocalId(m.id) || m.id)).toEqual([1400, 1500, true]);
    answers[1].resolve(own(1501, { body: "same" }));
    await act(() => second);
    expect(timeline(102).map((m) => m.id)).toEqual([1400, 1500, 1501]);
  });

  it("a reply stands only in its thread and leaves the root's reply count to the service", async () => {
    const send = renderSend(102, 1400);
    let done!: Promise<void>;
    act(() => {
      done = send.current("on it", []);
    });
    expect(timeline(102, 1400)).toHaveLength(2);
    expect(timeline(102)).toEqual([root]);
    answers[0].resolve(own(1500, { body: "on it", thread_root_id: 1400 }));
    await act(() => done);
    expect(timeline(102, 1400).map((m) => m.id)).toEqual([1400, 1500]);
    expect(timeline(102)[0].reply_count).toBe(0);
  });

  it("a post answered after a sign-out writes nothing into the next session's timelines", async () => {
    const { result } = renderHook(() => ({ send: useSend(102, null), app: useApp() }), {
      wrapper: signedInWrapper(queryClient),
    });
    let done!: Promise<void>;
    act(() => {
      done = result.current.send("written by Ada", []);
    });
    vi.mocked(fetch).mockResolvedValueOnce(new Response(null, { status: 204 })); // the sign-out
    await act(() => result.current.app.signOut());
    const ben = { id: 12, display_name: "Ben Ortiz", role: "member" };
    await act(() =>
      result.current.app.signedIn({ token: "tok2", user: ben, workspace: NORTHWIND }, result.current.app.api),
    );
    queryClient.setQueryData<Timeline>(queryKeys.timeline(102), { messages: [root], hasMore: false });
    answers[0].resolve(own(1500, { body: "written by Ada" }));
    await act(() => done);
    expect(timeline(102).map((m) => m.id)).toEqual([1400]);
  });

  it("a send that starts after its session ended posts nothing, under no one's token", async () => {
    const { result } = renderHook(() => ({ send: useSend(102, null), app: useApp() }), {
      wrapper: signedInWrapper(queryClient),
    });
    // Queued behind a send that was refused: it runs after the sign-out, or after Ben signed in.
    const queued = result.current.send;
    vi.mocked(fetch).mockResolvedValueOnce(new Response(null, { status: 204 })); // the sign-out
    await act(() => result.current.app.signOut());
    await act(() =>
      result.current.app.signedIn({ token: "tok2", user: BEN, workspace: NORTHWIND }, result.current.app.api),
    );
    queryClient.setQueryData<Timeline>(queryKeys.timeline(102), { messages: [root], hasMore: false });
    await act(() => expect(queued("written by Ada", [])).rejects.toThrow(SIGNED_OUT_SEND_TEXT));
    expect(vi.mocked(fetch).mock.calls.map(([url]) => String(url))).toEqual([`${TEST_SERVER}/app-api/v1/session`]);
    expect(timeline(102)).toEqual([root]);
  });

  it("the optimistic copy shows the files being sent as tiles at once", async () => {
    const send = renderSend(102);
    const deck = new File(["slides"], "deck.pdf", { type: "application/pdf" });
    let done!: Promise<void>;
    act(() => {
      done = send.current("", [deck]);
    });
    expect(timeline(102).at(-1)!.attachments).toEqual([{ filename: "deck.pdf", mime: "application/pdf", bytes: 6 }]);
    answers[0].resolve(
      own(1500, { body: "", attachments: [{ id: 9, filename: "deck.pdf", mime: "application/pdf", bytes: 6 }] }),
    );
    await act(() => done);
    expect(timeline(102).map((m) => m.id)).toEqual([1400, 1500]);
  });

  it("a failed post leaves no copy, clears its on-it mark and fails the send with the service's text", async () => {
    const send = renderSend(101, null, true);
    let done!: Promise<void>;
    act(() => {
      done = send.current("hi Vek", []);
    });
    expect(onIt(101)).not.toBeNull();
    answers[0].reject(422);
    await act(() => expect(done).rejects.toThrow("Nope."));
    expect(timeline(101)).toEqual([]);
    expect(onIt(101)).toBeNull();
  });

  it("a DM send marks Vek on it, anchored at the posted message; a new send gets a new token", async () => {
    const send = renderSend(101, null, true);
    let done!: Promise<void>;
    act(() => {
      done = send.current("hi Vek", []);
    });
    const first = onIt(101) as { token: number };
    answers[0].resolve(own(1500, { conversation_id: 101, body: "hi Vek" }));
    await act(() => done);
    expect(onIt(101)).toEqual({ token: first.token, anchor: 1500 });
    act(() => {
      done = send.current("and more", []);
    });
    answers[1].resolve(own(1501, { conversation_id: 101, body: "and more" }));
    await act(() => done);
    expect(onIt(101)).toEqual({ token: first.token + 1, anchor: 1501 });
  });

  it.each([
    ["a channel post without a mention", 102, null, "just saying", false],
    ["a channel post mentioning Vek", 102, null, "@vek help", true],
    ["a reply while Vek's working card still works", 102, 1400, "more", false],
  ])("%s: on it %s", async (_label, c, r, body, expected) => {
    queryClient.setQueryData<Timeline>(queryKeys.timeline(102, 1400), {
      messages: [
        root,
        message(1450, { author: null, kind: "working", thread_root_id: 1400, payload: { state: "working" } }),
      ],
      hasMore: false,
    });
    const send = renderSend(c, r);
    act(() => void send.current(body, []).catch(() => {}));
    expect(onIt(c, r) !== null).toBe(expected);
    answers[0].reject(500);
    await flush();
  });

  it("keeps the files the service skipped under the posted message's id, for that session only", async () => {
    const { result } = renderHook(() => ({ app: useApp(), send: useSend(102, null), skipped: useSkippedFiles(1500) }), {
      wrapper: signedInWrapper(queryClient),
    });
    let done!: Promise<void>;
    act(() => {
      done = result.current.send("files", [new File(["x"], "salary-review.exe")]);
    });
    answers[0].resolve({
      ...own(1500, { body: "files" }),
      skipped_files: [{ name: "salary-review.exe", reason: "program files" }],
    });
    await act(() => done);
    expect(result.current.skipped).toEqual([{ name: "salary-review.exe", reason: "program files" }]);
    expect(timeline(102).at(-1)).not.toHaveProperty("skipped_files");

    // Signed out, and in again (the same user would not see them either): a message 1500 there has no note.
    const { api, signOut } = result.current.app;
    let out!: Promise<void>;
    act(() => {
      out = signOut();
    });
    await waitFor(() => expect(answers).toHaveLength(2)); // the sign-out's own request
    answers[1].resolve(own(1));
    await act(() => out);
    expect(result.current.skipped).toBeUndefined();
    await act(() => result.current.app.signedIn({ token: "tok2", user: BEN, workspace: NORTHWIND }, api));
    expect(result.current.app.session?.user).toEqual(BEN);
    expect(result.current.skipped).toBeUndefined();
  });
});

describe("skippedFilesText", () => {
  const f = (name: string) => ({ name, reason: "over 10 MB" });
  it.each([
    [[f("a.zip")], "Not attached: a.zip (over 10 MB)."],
    [[f("a"), f("b")], "Not attached: a (over 10 MB) and b (over 10 MB)."],
    [[f("a"), f("b"), f("c")], "Not attached: a (over 10 MB), b (over 10 MB) and c (over 10 MB)."],
  ])("%j", (files, text) => {
    expect(skippedFilesText(files)).toBe(text);
  });
});
