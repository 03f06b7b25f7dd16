// The realtime client in Chromium against a real ActionCable server (e2e/actioncable/): its worker
// pool may run one connection's commands out of order, and a stopped server answers nothing at all.
import assert from "node:assert/strict";
import { after, afterEach, before, test } from "node:test";
import { startActionCable } from "../actioncable/peer.mjs";
import { launchBrowser, waitFor, WEB_URL } from "./harness.mjs";

const CONFIRM_TIMEOUT_MS = 5_000;
let cable;
let browser;
let page;
before(async () => {
  cable = await startActionCable();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await cable?.stop();
});
afterEach(() => page?.close());

const identifier = (id) => JSON.stringify({ channel: "AppConversationChannel", conversation_id: id });
const ids = (prefix, count) => Array.from({ length: count }, (_, i) => `${prefix}${i + 1}`);
const probe = (name, ...args) => page.evaluate(([name, args]) => window.cableProbe[name](...args), [name, args]);
const opened = async () => (await probe("statuses")).filter((s) => s.status === "open").length;

async function openProbe(token = cable.token) {
  page = await browser.newPage();
  await page.goto(`${WEB_URL}/__fixtures/cable.html?${new URLSearchParams({ url: cable.wsUrl, token })}`);
  await page.waitForFunction(() => window.cableProbe);
}

// Until the server has confirmed each conversation of the list `times` times: it confirms once a
// subscription's stream is listening, which is after its status already lists the subscription.
async function confirmed(list, { times = 1, timeoutMs } = {}) {
  await waitFor(async () => {
    const frames = await probe("frames");
    const count = (id) => frames.filter((f) => f.type === "confirm_subscription" && f.identifier === identifier(id)).length;
    return list.every((id) => count(id) >= times);
  }, { timeoutMs, what: "the confirmations" });
}

// Whether one connection of the server is subscribed to every conversation of the list.
const serverHolds = async (list) =>
  (await cable.status()).some((c) => list.every((id) => c.subscriptions.includes(identifier(id))));

// Broadcasts one frame to each conversation and answers how often each handler received it.
async function deliveries(list, messageId) {
  for (const id of list) await cable.broadcast(id, { type: "message.created", message: { id: messageId, body: id } });
  const counts = async () => {
    const received = await probe("received");
    return list.map((id) => (received[id] ?? []).filter((f) => f.message.id === messageId).length);
  };
  await waitFor(async () => (await counts()).every((n) => n > 0), { timeoutMs: 3000, what: "every broadcast" }).catch(() => {});
  await new Promise((r) => setTimeout(r, 200)); // room for a second copy
  return counts();
}

test("several conversations are subscribed once each and confirmed; a broadcast reaches each handler once", async () => {
  await openProbe();
  const list = ids("several-", 5);
  await probe("subscribe", list);
  await confirmed(list);
  assert.deepEqual(await deliveries(list, 1), [1, 1, 1, 1, 1]);
  const subscribes = (await probe("sent")).filter((c) => c.command === "subscribe").map((c) => JSON.parse(c.identifier).conversation_id);
  assert.deepEqual(subscribes.sort(), [...list].sort());
  const received = await probe("received");
  assert.deepEqual(received[list[0]][0], { type: "message.created", message: { id: 1, body: list[0] } });
});

test("letting go of 40 conversations and taking them up again in one task loses no broadcast", async () => {
  await openProbe();
  const list = ids("burst-", 40);
  await probe("subscribe", list);
  await confirmed(list);
  const before = (await probe("sent")).length;
  await probe("resubscribe", list);
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual(await deliveries(list, 2), Array(40).fill(1));
  assert.equal((await probe("sent")).length, before, "the service's subscriptions simply stay");
});

test("subscriptions let go of and taken up again in the next task are all held again", async () => {
  await openProbe();
  const list = ids("apart-", 40);
  await probe("subscribe", list);
  await confirmed(list);
  await probe("resubscribeAfter", list, 0);
  // A subscribe the server handled before its unsubscribe goes unanswered, and is sent once more.
  await waitFor(() => serverHolds(list), { timeoutMs: CONFIRM_TIMEOUT_MS + 3000, what: "the server to hold every subscription" });
  await confirmed(list, { times: 2, timeoutMs: CONFIRM_TIMEOUT_MS + 3000 });
  assert.deepEqual(await deliveries(list, 3), Array(40).fill(1));
});

test("a stopped server is given up within 12 to 15 s of its last frame, and the client recovers", async () => {
  await openProbe();
  const list = ids("stopped-", 3);
  await probe("subscribe", list);
  await confirmed(list);
  cable.pause();
  let dropped;
  try {
    dropped = await waitFor(async () => (await probe("statuses")).find((s) => s.status === "closed"), {
      timeoutMs: 20_000, intervalMs: 200, what: "the watchdog to drop the connection",
    });
  } finally {
    cable.resume();
  }
  const silentFor = dropped.at - dropped.lastSeen;
  assert.ok(silentFor > 12_000 && silentFor < 15_500, `dropped after ${silentFor} ms of silence`);
  await waitFor(async () => (await opened()) === 2, { timeoutMs: 15_000, what: "the reconnection" });
  await confirmed(list, { times: 2 });
  assert.deepEqual(await deliveries(list, 4), [1, 1, 1]);
});

test("a restarted server gets every subscription again", async () => {
  await openProbe();
  const list = ids("restart-", 4);
  await probe("subscribe", list);
  await confirmed(list);
  await cable.restart();
  await waitFor(async () => (await opened()) === 2, { timeoutMs: 10_000, what: "the reconnection" });
  await waitFor(() => serverHolds(list), { what: "the re-subscriptions" });
  await confirmed(list, { times: 2 });
  assert.deepEqual(await deliveries(list, 5), [1, 1, 1, 1]);
});

test("a refused token ends the client for good", async () => {
  await openProbe("vek_not_this_one");
  await waitFor(() => probe("closed"), { what: "the client to close" });
  await new Promise((r) => setTimeout(r, 1500)); // longer than the first two back-off delays
  assert.deepEqual((await probe("statuses")).map((s) => s.status), ["closed"]);
  assert.deepEqual((await probe("frames")).map((f) => f.type), ["disconnect"]);
  await waitFor(async () => (await cable.status()).length === 0, { what: "no connection on the server" });
});
