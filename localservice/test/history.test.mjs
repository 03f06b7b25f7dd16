import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { HISTORY } from "../lib/history.mjs";
import { startTestService } from "./helpers.mjs";

let t;
let token;
before(async () => {
  t = await startTestService();
});
after(() => t.close());
beforeEach(async () => {
  await t.control("POST", "reset");
  token = await t.signIn();
});

const page = (query = "") => t.api("GET", `conversations/${HISTORY.conversationId}/messages${query}`, { token });

test("the long channel pages back through every top-level message in order, and starts read", async () => {
  const seen = [];
  let answer = (await page()).body;
  for (;;) {
    seen.unshift(...answer.messages.map((m) => m.id));
    if (!answer.has_more) break;
    answer = (await page(`?before=${answer.messages[0].id}`)).body;
  }
  assert.equal(seen.length, HISTORY.count);
  assert.deepEqual(seen, [...seen].sort((a, b) => a - b));
  const random = (await t.api("GET", "conversations", { token })).body.find((c) => c.id === HISTORY.conversationId);
  assert.equal(random.unread_count, 0);
  assert.equal(random.last_read_message_id, seen.at(-1));
});

test("a thread of more replies than a page: its first page leaves the root out, the last one holds it", async () => {
  const newest = (await page()).body.messages;
  const root = newest.find((m) => m.reply_count === HISTORY.repliesPerThread);
  assert.ok(root, "the recent thread's root is among the newest messages");
  const first = (await page(`?thread_root_id=${root.id}`)).body;
  assert.equal(first.has_more, true);
  assert.ok(!first.messages.some((m) => m.id === root.id));
  assert.ok(first.messages.every((m) => m.thread_root_id === root.id && m.created_at > root.created_at));
  const rest = (await page(`?before=${first.messages[0].id}&thread_root_id=${root.id}`)).body;
  assert.equal(rest.has_more, false);
  assert.equal(rest.messages[0].id, root.id);
});
