import { describe, expect, it } from "vitest";
import type { Message } from "./types";
import {
  LOCAL_ID_BASE,
  dropOptimisticEcho,
  isVisibleTo,
  mergePage,
  mergeRealtimeEvent,
  nextLocalId,
  shareTimeline,
  upsertMessage,
  type Timeline,
  type TimelineScope,
} from "./timeline";

const ME = "u1";
const top: TimelineScope = { threadRootId: null, viewerId: ME };
const inThread: TimelineScope = { threadRootId: 10, viewerId: ME };

function msg(id: number, fields: Partial<Message> = {}): Message {
  return {
    id,
    conversation_id: "c1",
    thread_root_id: null,
    author: { id: ME, display_name: "Me" },
    body: `m${id}`,
    run_id: null,
    attachments: [],
    reply_count: 0,
    last_reply_at: null,
    created_at: `2026-01-01T00:00:${String(id % 60).padStart(2, "0")}.000Z`,
    edited_at: null,
    deleted_at: null,
    kind: "text",
    payload: null,
    ...fields,
  };
}

const ids = (t: Timeline | Message[]) => ("messages" in t ? t.messages : t).map((m) => m.id);
const privateFor = (user: string | undefined): Partial<Message> => ({
  kind: "private_answer",
  payload: user === undefined ? {} : { visible_to_user_id: user },
});

describe("local ids", () => {
  it("start just above the base on a page load", () => {
    expect(nextLocalId()).toBe(9_007_199_253_740_992);
    expect(nextLocalId()).toBe(LOCAL_ID_BASE + 2);
  });
});

describe("isVisibleTo", () => {
  it.each<[string, Partial<Message>, boolean]>([
    ["ordinary message", {}, true],
    ["private answer for the viewer", privateFor(ME), true],
    ["private answer for someone else", privateFor("u2"), false],
    ["private answer without a recipient", privateFor(undefined), false],
    ["private answer without payload", { kind: "private_answer", payload: null }, false],
  ])("%s", (_n, fields, visible) => expect(isVisibleTo(msg(1, fields), ME)).toBe(visible));
});

describe("upsertMessage", () => {
  it.each<[string, number[], Message, number[]]>([
    ["appends a newer one", [1, 3], msg(5), [1, 3, 5]],
    ["sorts an older one in", [1, 5], msg(3), [1, 3, 5]],
    ["into an empty list", [], msg(4), [4]],
  ])("%s", (_n, before, m, after) =>
    expect(
      ids(
        upsertMessage(
          before.map((i) => msg(i)),
          m,
        ),
      ),
    ).toEqual(after),
  );

  it("replaces a present id in place, leaving the input alone", () => {
    const list = [msg(1), msg(2), msg(3)];
    const next = upsertMessage(list, msg(2, { body: "edited" }));
    expect(next.map((m) => m.body)).toEqual(["m1", "edited", "m3"]);
    expect(list[1].body).toBe("m2");
  });
});

describe("mergeRealtimeEvent", () => {
  const created = (m: Message) => ({ type: "message.created" as const, message: m });
  const updated = (m: Message) => ({ type: "message.updated" as const, message: m });

  it("a reply raises the cached root's count once and adds nothing at the top level", () => {
    const t: Timeline = { messages: [msg(10, { reply_count: 2 }), msg(11)], hasMore: false };
    const reply = msg(12, { thread_root_id: 10, created_at: "2026-02-02T10:00:00.000Z" });
    const next = mergeRealtimeEvent(t, created(reply), top);
    expect(ids(next)).toEqual([10, 11]);
    expect([next.messages[0].reply_count, next.messages[0].last_reply_at]).toEqual([3, "2026-02-02T10:00:00.000Z"]);
    expect(t.messages[0].reply_count).toBe(2);
  });

  it.each<[string, Message]>([
    ["root not cached", msg(12, { thread_root_id: 99 })],
    ["private reply for another user", msg(12, { thread_root_id: 10, ...privateFor("u2") })],
  ])("no reply count: %s", (_n, reply) => {
    const t: Timeline = { messages: [msg(10, { reply_count: 2 })], hasMore: false };
    expect(mergeRealtimeEvent(t, created(reply), top).messages[0].reply_count).toBe(2);
  });

  it.each<[string, TimelineScope, number[]]>([
    ["top level", top, [10]],
    ["thread", inThread, [10, 11]],
  ])("an update turning a message private for another user removes it (%s)", (_n, scope, cached) => {
    const messages = cached.map((i) => msg(i, i === 11 ? { thread_root_id: 10 } : {}));
    const target = cached[cached.length - 1];
    const change = msg(target, { ...privateFor("u2"), thread_root_id: target === 11 ? 10 : null });
    expect(ids(mergeRealtimeEvent({ messages, hasMore: false }, updated(change), scope))).toEqual(cached.slice(0, -1));
  });

  it.each<[boolean, number[]]>([
    [true, [20, 21]],
    [false, [5, 20, 21]],
  ])("an update older than the window with hasMore %s", (hasMore, after) => {
    const t: Timeline = { messages: [msg(20), msg(21)], hasMore };
    expect(ids(mergeRealtimeEvent(t, updated(msg(5)), top))).toEqual(after);
  });

  it("the service's copy replaces the oldest matching optimistic copy only", () => {
    const local1 = LOCAL_ID_BASE + 101;
    const local2 = LOCAL_ID_BASE + 102;
    const t: Timeline = {
      messages: [msg(1), msg(local1, { body: "hi" }), msg(local2, { body: "hi" })],
      hasMore: false,
    };
    const echo = mergeRealtimeEvent(t, created(msg(2, { body: "hi" })), top);
    expect(ids(echo)).toEqual([1, 2, local2]);
    // Another author's identical text, or the same text in a thread, is not an echo.
    const other = mergeRealtimeEvent(
      echo,
      created(msg(3, { body: "hi", author: { id: "u2", display_name: "B" } })),
      top,
    );
    expect(ids(other)).toEqual([1, 2, 3, local2]);
    const inAThread = msg(4, { body: "hi", thread_root_id: 1 });
    expect(ids(dropOptimisticEcho(other.messages, inAThread, ME))).toEqual([1, 2, 3, local2]);
  });

  it.each<[string, Message[], Message, TimelineScope, number[]]>([
    [
      "a copy that stands first in the list",
      [msg(LOCAL_ID_BASE + 201, { body: "hi" })],
      msg(7, { body: "hi" }),
      top,
      [7],
    ],
    [
      "the copy with the same text, not the oldest copy",
      [msg(1), msg(LOCAL_ID_BASE + 202, { body: "first" }), msg(LOCAL_ID_BASE + 203, { body: "second" })],
      msg(8, { body: "second" }),
      top,
      [1, 8, LOCAL_ID_BASE + 202],
    ],
    [
      "a reply in its thread",
      [msg(10), msg(LOCAL_ID_BASE + 204, { body: "hi", thread_root_id: 10 })],
      msg(11, { body: "hi", thread_root_id: 10 }),
      inThread,
      [10, 11],
    ],
  ])("an echo replaces %s", (_n, messages, echo, scope, after) => {
    expect(ids(mergeRealtimeEvent({ messages, hasMore: false }, created(echo), scope))).toEqual(after);
  });
});

describe("mergePage", () => {
  it.each<[string, Timeline, { older: boolean; hasMore: boolean }, boolean]>([
    [
      "newest page into an empty timeline takes its hasMore",
      { messages: [], hasMore: false },
      { older: false, hasMore: true },
      true,
    ],
    [
      "newest page keeps a filled timeline's hasMore",
      { messages: [msg(50)], hasMore: true },
      { older: false, hasMore: false },
      true,
    ],
    ["older page sets hasMore", { messages: [msg(50)], hasMore: true }, { older: true, hasMore: false }, false],
  ])("%s", (_n, t, options, hasMore) => expect(mergePage(t, [msg(40)], options, top).hasMore).toBe(hasMore));

  it("keeps optimistic copies and drops what does not belong to the scope", () => {
    const local = LOCAL_ID_BASE + 500;
    const t: Timeline = { messages: [msg(local, { thread_root_id: 10 })], hasMore: false };
    const page = [
      msg(12, { thread_root_id: 10 }),
      msg(10),
      msg(11, { thread_root_id: 99 }),
      msg(13, { thread_root_id: 10, ...privateFor("u2") }),
    ];
    expect(ids(mergePage(t, page, { older: false, hasMore: false }, inThread))).toEqual([10, 12, local]);
  });
});

describe("shareTimeline", () => {
  const m = (id: number, body = `body ${id}`) => msg(id, { body, payload: { steps: [id] } });
  it("keeps each unchanged message as the object held before, matched by id, also behind a page put in front", () => {
    const before = { messages: [m(10), m(11), m(12)], hasMore: true };
    const next = { messages: [m(5), m(6), m(10), m(11), m(12, "edited")], hasMore: true };
    const shared = shareTimeline(before, next);
    expect(shared.messages[2]).toBe(before.messages[0]);
    expect(shared.messages[3]).toBe(before.messages[1]);
    expect(shared.messages[4]).not.toBe(before.messages[2]);
    expect(shared.messages[4].body).toBe("edited");
    expect(shared.messages[0]).toBe(next.messages[0]);
  });

  it("answers the timeline held before when nothing changed", () => {
    const before = { messages: [m(1), m(2)], hasMore: false };
    expect(shareTimeline(before, { messages: [m(1), m(2)], hasMore: false })).toBe(before);
    expect(shareTimeline(before, { messages: [m(1), m(2)], hasMore: true })).not.toBe(before);
    expect(shareTimeline(undefined, before)).toBe(before);
  });
});
