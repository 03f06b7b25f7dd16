import { describe, expect, it } from "vitest";
import { createQueryClient } from "./queryClient";
import { queryKeys } from "./queryKeys";
import type { Timeline } from "./timeline";
import { applyEventToTimelines, findCachedMessage, removeFromTimelines } from "./timelineEvents";
import type { Message } from "./types";

const msg = (id: number, fields: Partial<Message> = {}) =>
  ({
    id,
    conversation_id: 7,
    thread_root_id: null,
    author: null,
    body: `m${id}`,
    kind: "text",
    payload: null,
    reply_count: 0,
    last_reply_at: null,
    created_at: "2026-01-01T00:00:00Z",
    ...fields,
  }) as Message;

function cache() {
  const queryClient = createQueryClient();
  queryClient.setQueryData<Timeline>(queryKeys.timeline(7), { messages: [msg(1), msg(2)], hasMore: false });
  queryClient.setQueryData<Timeline>(queryKeys.timeline(7, 1), { messages: [msg(1)], hasMore: false });
  queryClient.setQueryData<Timeline>(queryKeys.timeline("8"), {
    messages: [msg(1, { conversation_id: 8 })],
    hasMore: false,
  });
  const ids = (threadRootId: number | null = null, conversation: number | string = 7) =>
    queryClient.getQueryData<Timeline>(queryKeys.timeline(conversation, threadRootId))!.messages.map((m) => m.id);
  const top = (id: number) =>
    queryClient.getQueryData<Timeline>(queryKeys.timeline(7))!.messages.find((m) => m.id === id);
  return { queryClient, ids, top };
}

describe("applyEventToTimelines", () => {
  it("puts an update into every timeline of the conversation that shows the message", () => {
    const { queryClient, top } = cache();
    applyEventToTimelines(queryClient, { type: "message.updated", message: msg(1, { body: "new" }) }, "u1");
    expect(top(1)?.body).toBe("new");
    expect(findCachedMessage(queryClient, 7, 1)?.body).toBe("new");
    expect(queryClient.getQueryData<Timeline>(queryKeys.timeline("8"))!.messages[0].body).toBe("m1");
  });

  it("finds the timelines of a conversation whose id the key holds as text", () => {
    const { queryClient, ids } = cache();
    applyEventToTimelines(queryClient, { type: "message.created", message: msg(3, { conversation_id: 8 }) }, "u1");
    expect(ids(null, "8")).toEqual([1, 3]);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("bumpRoots %s raises the root's reply count by %i and adds the reply to its thread", (bumpRoots, replies) => {
    const { queryClient, ids, top } = cache();
    applyEventToTimelines(queryClient, { type: "message.created", message: msg(5, { thread_root_id: 1 }) }, "u1", {
      bumpRoots,
    });
    expect(top(1)?.reply_count).toBe(replies);
    expect(ids(1)).toEqual([1, 5]);
  });
});

describe("removeFromTimelines", () => {
  it("takes the message out of every timeline of its conversation only", () => {
    const { queryClient, ids } = cache();
    removeFromTimelines(queryClient, 7, 1);
    expect([ids(), ids(1), ids(null, "8")]).toEqual([[2], [], [1]]);
  });
});

describe("a thread root fetched on its own", () => {
  const rootKey = queryKeys.threadRoot(7, 1);
  function lone() {
    const queryClient = createQueryClient();
    queryClient.setQueryData(rootKey, msg(1, { kind: "approval", reply_count: 3 }));
    const root = () => queryClient.getQueryData<Message | null>(rootKey);
    return { queryClient, root };
  }

  it.each<[string, Message, { bumpRoots?: boolean }, Partial<Message> | null]>([
    [
      "takes an update of itself",
      msg(1, { kind: "approval", body: "decided" }),
      {},
      { body: "decided", reply_count: 0 },
    ],
    ["counts a new reply", msg(5, { thread_root_id: 1, created_at: "2026-01-02T00:00:00Z" }), {}, { reply_count: 4 }],
    ["leaves a reply's count to the service when asked", msg(5, { thread_root_id: 1 }), { bumpRoots: false }, {}],
    ["ignores another message", msg(2, { body: "other" }), {}, {}],
    ["is gone once it is a private answer for another user", msg(1, { kind: "private_answer" }), {}, null],
  ])("%s", (_name, message, options, expected) => {
    const { queryClient, root } = lone();
    const type = message.id === 5 ? "message.created" : "message.updated";
    applyEventToTimelines(queryClient, { type, message }, "u1", options);
    if (expected === null) expect(root()).toBeNull();
    else expect(root()).toMatchObject({ id: 1, body: "m1", reply_count: 3, ...expected });
    expect(findCachedMessage(queryClient, 7, 1)).toBe(root());
  });
});
