// The controls the shell's tests use: approvals that appear and go away, and files to download.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import WebSocket from "ws";
import { startTestService, until } from "./helpers.mjs";

let t;
before(async () => {
  t = await startTestService();
});
after(() => t.close());
beforeEach(() => t.control("POST", "reset"));

// The message frames a subscriber of one conversation receives.
async function subscriber(token, conversationId) {
  const socket = new WebSocket(`${t.service.url.replace("http", "ws")}/cable`, [
    "actioncable-v1-json",
    `vek-app-token.${token}`,
  ]);
  const frames = [];
  const identifier = JSON.stringify({ channel: "AppConversationChannel", conversation_id: String(conversationId) });
  let confirmed;
  const ready = new Promise((resolve) => (confirmed = resolve));
  socket.on("message", (data) => {
    const frame = JSON.parse(data.toString());
    if (frame.type === "welcome") socket.send(JSON.stringify({ command: "subscribe", identifier }));
    else if (frame.type === "confirm_subscription") confirmed();
    else if (frame.message?.type) frames.push(frame.message);
  });
  await ready;
  const waitFor = (count) => until(() => frames.length >= count && frames, `${count} frames`).catch(() => frames);
  return { waitFor, close: () => socket.close() };
}

test("an approval appears in the list and as a realtime message, then goes away when resolved", async () => {
  const token = await t.signIn();
  const sub = await subscriber(token, 102);
  const before = (await t.api("GET", "approvals", { token })).body;
  const made = await t.control("POST", "approvals", { conversation_id: 102, headline: "Post the recap", thread_root_id: null });
  assert.equal(made.status, 201);
  const listed = (await t.api("GET", "approvals", { token })).body;
  assert.equal(listed.length, before.length + 1);
  const mine = listed.find((a) => a.pending_action_id === made.body.pending_action_id);
  assert.deepEqual(
    [mine.conversation_id, mine.conversation_name, mine.message.payload.headline],
    [102, "general", "Post the recap"],
  );

  assert.equal((await t.control("POST", `approvals/${made.body.pending_action_id}/resolve`, {})).status, 200);
  assert.equal((await t.api("GET", "approvals", { token })).body.length, before.length);
  const frames = await sub.waitFor(2);
  assert.deepEqual(frames.map((f) => [f.type, f.message.kind, f.message.payload.status]), [
    ["message.created", "approval", "pending"],
    ["message.updated", "approval", "approved"],
  ]);
  sub.close();
});

test("an artifact made by the controls downloads with its name and bytes", async () => {
  const token = await t.signIn();
  const made = await t.control("POST", "artifacts", { filename: "Q3: plan?.txt", mime: "text/plain", text: "plan" });
  assert.equal(made.status, 201);
  const res = await fetch(`${t.service.url}/app-api/v1/artifacts/${made.body.id}`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  assert.equal(res.status, 200);
  assert.equal(await res.text(), "plan");
  assert.match(res.headers.get("content-disposition"), /filename\*=UTF-8''Q3%3A%20plan%3F\.txt/);
  assert.equal((await t.control("POST", "artifacts", {})).status, 422);
});
