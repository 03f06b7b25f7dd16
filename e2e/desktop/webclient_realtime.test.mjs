// The realtime client inside the host's web view against a real ActionCable server that stops
// answering: WebKit, like Chromium, may keep a dead socket closing for long, and the client must not
// wait for it. The server stands on the staging address, which the page's policy lets it reach.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { startActionCable } from "../actioncable/peer.mjs";
import { builtStagingUrl, startHost, waitFor } from "./harness.mjs";
import { moduleScript } from "./webModule.mjs";

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

let cable;
let host;
before(async () => {
  const staging = new URL(await builtStagingUrl());
  if (staging.hostname !== "127.0.0.1") throw new Error(`the host was built against ${staging}, not loopback`);
  cable = await startActionCable({ port: Number(staging.port) });
  host = await startHost();
});
after(async () => {
  await host?.quit();
  await cable?.stop();
});

test("a stopped server is given up within 12 to 15 s of its last frame in the web view, and the client recovers", async () => {
  await host.driver.executeScript(await moduleScript(path.join(top, "web", "data", "cable.ts"), "__cableModule"));
  await host.driver.executeScript(
    `const [url, token] = arguments;
     const received = [];
     const statuses = [];
     const client = new window.__cableModule.CableClient(url, () => token);
     client.onStatus((status) => statuses.push({ status, at: Date.now(), lastSeen: client.lastSeen }));
     client.subscribe("desk-1", (frame) => received.push(frame));
     window.__cableProbe = { received, statuses };`,
    cable.wsUrl, cable.token,
  );
  const probe = () => host.driver.executeScript("return window.__cableProbe");
  const identifier = JSON.stringify({ channel: "AppConversationChannel", conversation_id: "desk-1" });
  const held = async () => (await cable.status()).some((c) => c.subscriptions.includes(identifier));
  await waitFor(held, { what: "the subscription" });

  cable.pause();
  let dropped;
  try {
    dropped = await waitFor(async () => (await probe()).statuses.find((s) => s.status === "closed"), {
      timeout: 20_000, interval: 200, what: "the watchdog to drop the connection",
    });
  } finally {
    cable.resume();
  }
  const silentFor = dropped.at - dropped.lastSeen;
  assert.ok(silentFor > 12_000 && silentFor < 15_500, `dropped after ${silentFor} ms of silence`);

  await waitFor(async () => (await probe()).statuses.filter((s) => s.status === "open").length === 2, {
    timeout: 15_000, what: "the reconnection",
  });
  await waitFor(held, { what: "the re-subscription" });
  await cable.broadcast("desk-1", { type: "message.created", message: { id: 9, body: "after" } });
  const { received } = await waitFor(async () => {
    const p = await probe();
    return p.received.length > 0 && p;
  }, { what: "the broadcast" });
  assert.deepEqual(received, [{ type: "message.created", message: { id: 9, body: "after" } }]);
});
