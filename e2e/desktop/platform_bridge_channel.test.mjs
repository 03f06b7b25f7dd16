// JSON calls of the page go over WebKit's message channel through the bridge's own script world: the
// page's world cannot reach the channel itself, and answers and error texts arrive as over the "ipc"
// scheme (which raw calls such as save_download still take).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startHost } from "./harness.mjs";

let host;
before(async () => {
  host = await startHost();
});
after(async () => {
  await host?.quit();
});

test("the page's own world has no handle on the bridge's channel", async () => {
  const seen = await host.page(
    `done(typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantleBridge));`,
  );
  assert.equal(seen, "undefined");
});

test("answers and error texts come back over the channel, in order", async () => {
  const results = await host.page(`
    const invoke = window.__VANTLE_HOST__.invoke;
    const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
    done(await Promise.all([
      settle(invoke("meeting_recorder_status")),
      settle(invoke("meeting_start", { meetingId: "not a meeting", serverUrl: "http://x", token: "t" })),
      settle(invoke("no_such_command")),
      settle(invoke("meeting_pending")),
    ]));`);
  assert.deepEqual(results[0], {
    value: { supported: false, microphone: "denied", screen: "denied", recording: null },
  });
  assert.deepEqual(results[1], { error: "That is not a meeting." });
  assert.equal(results[2].error, "command no_such_command not found");
  assert.deepEqual(results[3], { value: {} });
});

test("a forged call event from the page breaks nothing", async () => {
  const result = await host.page(`
    document.dispatchEvent(new CustomEvent("vantle-bridge-call", { cancelable: true, detail: { not: "text" } }));
    document.dispatchEvent(new CustomEvent("vantle-bridge-answer", { detail: JSON.stringify({ id: 99999 }) }));
    done(await window.__VANTLE_HOST__.invoke("meeting_recorder_status"));`);
  assert.equal(result.supported, false);
});
