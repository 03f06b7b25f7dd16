// The program's commands on the real host, called from the page through the bridge: their answers, the
// meeting upload to a loopback service, and downloads landing in the Downloads folder of the test's home.
import assert from "node:assert/strict";
import { mkdir, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { env, startHost, waitFor } from "./harness.mjs";

const meetingsDir = () => path.join(process.env.XDG_DATA_HOME, env.appId, "meetings");
const downloadsDir = () => path.join(process.env.HOME, "Downloads");

async function writeChunk(meetingId, stem, serverUrl) {
  const folder = path.join(meetingsDir(), meetingId);
  await mkdir(folder, { recursive: true });
  await writeFile(path.join(folder, `${stem}.m4a`), "audio-bytes");
  await writeFile(path.join(folder, `${stem}.json`), JSON.stringify({
    meeting_id: meetingId, sequence: 1, source: "mic", offset_ms: 0, duration_ms: 60000, server_url: serverUrl,
  }));
}

describe("program commands", () => {
  let host;
  let server;
  let serverUrl;
  const uploads = [];

  before(async () => {
    server = http.createServer((request, response) => {
      const parts = [];
      request.on("data", (d) => parts.push(d));
      request.on("end", () => {
        uploads.push({ method: request.method, url: request.url, authorization: request.headers.authorization,
                       body: Buffer.concat(parts).toString("latin1") });
        response.writeHead(201, { "content-type": "application/json" });
        response.end(JSON.stringify({ segment: { text: "hello from the stand-in", start_ms: 0 } }));
      });
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    serverUrl = `http://127.0.0.1:${server.address().port}`;
    host = await startHost();
  });
  after(async () => {
    await host?.quit();
    server?.close();
  });

  test("a chunk pair in the meetings folder is uploaded after sign-in and reported to the page", async () => {
    await host.record("meeting-segment");
    await host.record("meeting-pending");
    await writeChunk("abc123", "1", serverUrl);
    assert.deepEqual(await host.invoke("meeting_pending"), { ok: true, value: { abc123: 1 } });

    assert.deepEqual(await host.invoke("meeting_uploads_sign_in", { serverUrl, token: "tok-1" }), { ok: true, value: null });
    const pending = await waitFor(async () => {
      const events = await host.events("meeting-pending");
      return events.length ? events : null;
    }, { what: "meeting-pending", timeout: 20000 });
    assert.deepEqual(pending[0].payload, {});
    const segments = await host.events("meeting-segment");
    assert.deepEqual(segments.map((e) => e.payload),
      [{ meeting_id: "abc123", segment: { text: "hello from the stand-in", start_ms: 0 } }]);

    assert.equal(uploads.length, 1);
    assert.equal(uploads[0].method, "POST");
    assert.equal(uploads[0].url, "/app-api/v1/meetings/abc123/chunks");
    assert.equal(uploads[0].authorization, "Bearer tok-1");
    assert.match(uploads[0].body, /audio-bytes/);
    assert.equal(existsSync(path.join(meetingsDir(), "abc123", "1.m4a")), false, "an accepted chunk is deleted");
    assert.deepEqual(await host.invoke("meeting_uploads_sign_out"), { ok: true, value: null });
  });

  test("each command answers through the bridge", async () => {
    await mkdir(path.join(meetingsDir(), "feed01"), { recursive: true });
    const cases = [
      ["meeting_recorder_status", undefined,
        { ok: true, value: { supported: false, microphone: "denied", screen: "denied", recording: null } }],
      ["meeting_pending", {}, { ok: true, value: {} }],
      ["meeting_open_settings", { kind: "microphone" }, { ok: true, value: null }],
      ["meeting_request_permission", { kind: "microphone" }, { ok: true, value: "denied" }],
      ["meeting_stop", { meetingId: "ignored" }, { ok: true, value: null }],
      ["meeting_flush", { meetingId: "feed01" }, { ok: true, value: 0 }],
      ["meeting_discard", { meetingId: "feed01", extra: 1 }, { ok: true, value: null }],
      ["meeting_start", { meetingId: "feed01", serverUrl, token: "t" },
        { ok: false, error: "Recording works in the Mac app for now." }],
      ["meeting_uploads_sign_out", {}, { ok: true, value: null }],
      ["save_download", { name: "x.txt" }, { ok: false, error: "the file arrived in an unexpected shape" }],
    ];
    for (const [command, args, expected] of cases) {
      assert.deepEqual(await host.invoke(command, args), expected, command);
    }
    assert.equal(existsSync(path.join(meetingsDir(), "feed01")), false, "discarded");
  });

  test("bad arguments and unknown names are refused before anything runs", async () => {
    await mkdir(path.join(meetingsDir(), "beef02"), { recursive: true });
    for (const [command, args, mentions] of [
      ["meeting_discard", {}, "meetingId"],
      ["meeting_discard", { meetingId: null }, "meetingId"],
      ["meeting_discard", { meetingId: 7 }, "meetingId"],
      ["meeting_uploads_sign_in", { serverUrl }, "token"],
      ["meeting_flush", {}, "meetingId"],
      ["Meeting_pending", {}, "Meeting_pending"],
      ["meeting_pending ", {}, "meeting_pending "],
    ]) {
      const answer = await host.invoke(command, args);
      assert.equal(answer.ok, false, `${command} ${JSON.stringify(args)}`);
      assert.equal(typeof answer.error, "string");
      assert.ok(answer.error.includes(mentions), answer.error);
    }
    assert.ok(existsSync(path.join(meetingsDir(), "beef02")), "a rejected discard removes nothing");
  });

  test("save_download writes the bytes into the Downloads folder under free names", async () => {
    const save = (name, text) => host.page(`
      const [name, text] = args;
      const bytes = new TextEncoder().encode(text);
      const headers = name === null ? {} : { "x-filename": encodeURIComponent(name) };
      done(await window.__VANTLE_HOST__.invoke("save_download", bytes, { headers })
        .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error })));`, name, text);

    await rm(downloadsDir(), { recursive: true, force: true });  // the saver makes the folder
    const first = await save("été report.pdf", "first");
    const second = await save("été report.pdf", "second");
    const climbing = await save("../../evil.exe", "third");
    const unnamed = await save(null, "");
    const expected = (name) => ({ ok: true, value: { path: path.join(downloadsDir(), name), name } });
    assert.deepEqual(first, expected("été report.pdf"));
    assert.deepEqual(second, expected("été report 2.pdf"));
    assert.deepEqual(climbing, expected("evil.exe"));
    assert.deepEqual(unnamed, expected("download"));
    assert.equal(await readFile(path.join(downloadsDir(), "été report.pdf"), "utf8"), "first");
    assert.equal(await readFile(path.join(downloadsDir(), "été report 2.pdf"), "utf8"), "second");
    assert.deepEqual((await readdir(downloadsDir())).sort(),
      ["download", "evil.exe", "été report 2.pdf", "été report.pdf"].sort());
  });
});
