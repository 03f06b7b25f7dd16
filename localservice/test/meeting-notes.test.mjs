// When Vek writes an ended meeting's notes: not while a minute of it is on its way, even one a control
// delays, and not before a minute that met a server error had its time to come again. Short timings, so
// that whatever the wait rests on shows at once.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { DEMO } from "../lib/demo-data.mjs";
import { startTestService, until } from "./helpers.mjs";

let t;
before(async () => {
  t = await startTestService({ notesTiming: { notesDelayMs: 0, retryWaitMs: 10_000 } });
});
after(() => t.close());
beforeEach(() => t.control("POST", "reset"));

const id = DEMO.recordingMeetingId;
const chunks = `/app-api/v1/meetings/${id}/chunks`;

function minute(token, sequence) {
  const form = new FormData();
  for (const [k, v] of Object.entries({ sequence: String(sequence), source: "mic", offset_ms: "0", duration_ms: "60000" })) form.append(k, v);
  form.append("audio", new Blob([new Uint8Array(32)], { type: "audio/mp4" }), "mic.m4a");
  return t.api("POST", `meetings/${id}/chunks`, { token, form });
}
const status = async (token) => (await t.api("GET", `meetings/${id}`, { token })).body.meeting.status;
const finish = (token) => t.api("POST", `meetings/${id}/finish`, { token, json: {} });
// A delay rule is used up when its request arrives.
const arrived = async () => (await t.control("GET", "delays")).body.length === 0;

test("the notes wait while a minute is on its way, also one whose answer a control delays", async () => {
  const token = await t.signIn();
  await t.control("POST", "delays", { delay_ms: 2000, method: "POST", path: chunks, count: 1 });
  const slow = minute(token, 0);
  await until(arrived, "the minute on its way");
  assert.equal((await finish(token)).status, 204);
  assert.equal(await status(token), "finishing");

  assert.equal((await slow).status, 201);
  await until(async () => (await status(token)) === "ready", "the notes");
  const ready = (await t.api("GET", `meetings/${id}`, { token })).body;
  assert.equal(ready.meeting.summary, "A meeting of 1 transcribed minute.");
  const late = await minute(token, 1);
  assert.deepEqual([late.status, late.body.error], [409, "meeting_closed"]);
});

test("a minute that met a server error after the end is still taken when it comes again", async () => {
  const token = await t.signIn();
  // On its way at the end, and answered late, so that the notes would be due by then without the wait for
  // the minute's second try.
  await t.control("POST", "delays", { delay_ms: 2000, method: "POST", path: chunks, count: 1 });
  await t.control("POST", "failures", { method: "POST", path: chunks, status: 500, count: 1 });
  const failing = minute(token, 0);
  await until(arrived, "the minute on its way");
  assert.equal((await finish(token)).status, 204);
  assert.equal((await failing).status, 500);
  assert.equal(await status(token), "finishing");
  assert.equal((await minute(token, 0)).status, 201);
  assert.equal(await status(token), "finishing");
});

test("a minute that met a server error just before the end is still taken when it comes again", async () => {
  const token = await t.signIn();
  await t.control("POST", "failures", { method: "POST", path: chunks, status: 500, count: 1 });
  assert.equal((await minute(token, 0)).status, 500);
  assert.equal((await finish(token)).status, 204);
  assert.equal(await status(token), "finishing");
  assert.equal((await minute(token, 0)).status, 201);
  assert.equal(await status(token), "finishing");
});
