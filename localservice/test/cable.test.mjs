import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import WebSocket from "ws";
import { startTestService, until } from "./helpers.mjs";

let t;
before(async () => {
  t = await startTestService({ pingMs: 100 });
});
after(() => t.close());
beforeEach(() => t.control("POST", "reset"));

const identifier = (id) => JSON.stringify({ channel: "AppConversationChannel", conversation_id: String(id) });

// A real socket whose frames are read in order, each wait bounded in time.
function open(token, protocols = ["actioncable-v1-json", `vek-app-token.${token}`]) {
  const socket = new WebSocket(`${t.service.url.replace("http", "ws")}/cable`, protocols);
  const frames = [];
  const waiters = [];
  let closed = null;
  socket.on("message", (data) => {
    frames.push(JSON.parse(data.toString()));
    waiters.splice(0).forEach((w) => w());
  });
  socket.on("close", (code) => {
    closed = code;
    waiters.splice(0).forEach((w) => w());
  });
  socket.on("error", () => {});
  // Waits that find what they look for end early; the long default is for a busy machine.
  const next = async (match = () => true, ms = 10_000) => {
    const deadline = Date.now() + ms;
    for (;;) {
      const i = frames.findIndex(match);
      if (i >= 0) return frames.splice(0, i + 1).pop();
      if (closed !== null || Date.now() > deadline) return null;
      await new Promise((resolve) => {
        waiters.push(resolve);
        setTimeout(resolve, deadline - Date.now());
      });
    }
  };
  const closedCode = async (ms = 10_000) => {
    const deadline = Date.now() + ms;
    while (closed === null && Date.now() < deadline) await new Promise((r) => setTimeout(r, 10));
    return closed;
  };
  const send = (obj) => socket.send(JSON.stringify(obj));
  return { socket, next, send, closedCode, frames };
}

const byType = (type) => (f) => f.type === type;

test("welcome, pings, confirmed and rejected subscriptions, and a posted message", async () => {
  const token = await t.signIn();
  const c = open(token);
  await new Promise((r) => c.socket.once("open", r));
  assert.equal(c.socket.protocol, "actioncable-v1-json");
  assert.deepEqual(await c.next(), { type: "welcome" });
  assert.equal(typeof (await c.next(byType("ping"))).message, "number");

  const cases = [
    [101, "confirm_subscription"], // own conversation with Vek
    [102, "confirm_subscription"], // a joined channel
    [104, "reject_subscription"], // a channel not joined
    [201, "reject_subscription"], // another workspace
  ];
  for (const [id, type] of cases) {
    c.send({ command: "subscribe", identifier: identifier(id) });
    assert.deepEqual(await c.next((f) => f.identifier === identifier(id)), { identifier: identifier(id), type }, String(id));
  }

  await t.control("POST", "assistant", { enabled: false });
  const form = new FormData();
  form.append("body", "hello over the socket");
  const posted = (await t.api("POST", "conversations/102/messages", { token, form })).body;
  const frame = await c.next((f) => f.message?.type === "message.created");
  assert.equal(frame.identifier, identifier(102));
  assert.equal(frame.message.message.id, posted.id);
  assert.equal(frame.message.message.body, "hello over the socket");

  c.send({ command: "unsubscribe", identifier: identifier(102) });
  await until(async () => !(await t.control("GET", "cable")).body.connections[0].subscriptions.includes(identifier(102)),
    "the unsubscription");
  await t.control("POST", "messages", { conversation_id: 102, author_id: 13, body: "after unsubscribe" });
  assert.equal(await c.next((f) => f.message?.type, 300), null);
  c.socket.close();
});

test("an unknown token is told not to reconnect", async () => {
  for (const protocols of [["actioncable-v1-json", "vek-app-token.nope"], ["actioncable-v1-json"]]) {
    const c = open(null, protocols);
    assert.deepEqual(await c.next(), { type: "disconnect", reason: "unauthorized", reconnect: false });
    assert.equal(await c.closedCode(), 1000);
  }
});

test("controls: drop with refusal, silence and injected frames", async () => {
  const token = await t.signIn();
  const c = open(token);
  await c.next(byType("welcome"));
  assert.deepEqual((await t.control("POST", "cable/frame", { frame: { type: "custom", n: 1 } })).body, { sent: 1 });
  assert.deepEqual(await c.next((f) => f.type === "custom"), { type: "custom", n: 1 });

  await t.control("POST", "cable/silence", { silent: true });
  await c.next(() => false, 150); // let a ping already on its way arrive
  c.frames.length = 0;
  assert.equal(await c.next(byType("ping"), 400), null, "no ping while silent");
  const later = open(token);
  assert.ok(await later.next(byType("welcome")), "a later socket is not silenced");
  later.socket.close();
  assert.equal(await later.closedCode(), 1005);
  await t.control("POST", "cable/silence", { silent: false });
  assert.ok(await c.next(byType("ping")));

  assert.deepEqual((await t.control("POST", "cable/drop", { refuse_ms: 400 })).body, { dropped: 1 });
  assert.equal(await c.closedCode(), 1006);
  const refused = open(token);
  const status = await new Promise((resolve) => refused.socket.once("unexpected-response", (_req, res) => resolve(res.statusCode)));
  assert.equal(status, 503);
  await new Promise((r) => setTimeout(r, 450));
  const again = open(token);
  assert.ok(await again.next(byType("welcome")));
  const upgrades = (await t.control("GET", "requests")).body.filter((r) => r.path === "/cable").map((r) => r.status);
  assert.deepEqual(upgrades, [101, 101, 503, 101]);
  again.socket.close();
});

test("a socket from a page of another origin is refused", async () => {
  const token = await t.signIn();
  const cases = [
    ["https://evil.example", 403],
    ["app://localhost", 101],
    ["http://127.0.0.1:4173", 101],
  ];
  for (const [origin, status] of cases) {
    const socket = new WebSocket(`${t.service.url.replace("http", "ws")}/cable`, ["actioncable-v1-json", `vek-app-token.${token}`], { origin });
    const answer = await new Promise((resolve) => {
      socket.once("open", () => resolve(101));
      socket.once("unexpected-response", (_req, res) => resolve(res.statusCode));
      socket.once("error", () => {});
    });
    assert.equal(answer, status, origin);
    socket.terminate();
  }
});
