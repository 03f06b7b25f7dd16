import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { DEMO } from "../lib/demo-data.mjs";
import { CHUNK_AUDIO_LIMIT } from "../lib/meetings.mjs";
import { startTestService, until } from "./helpers.mjs";

let t;
before(async () => {
  t = await startTestService();
});
after(() => t.close());
beforeEach(() => t.control("POST", "reset"));

const KINDS = [
  "text", "working", "answer", "private_answer", "approval", "connection", "delegation", "memory_receipt", "memory_list",
  "skill_receipt", "standing_instructions", "scope_refusal", "automation_offer", "notice", "page", "meeting_action_items",
];

describe("signed-in reads", () => {
  const has = (...keys) => (record) => keys.forEach((k) => assert.ok(k in record, `missing ${k}`));
  const listOf = (...keys) => (body) => {
    assert.ok(Array.isArray(body) && body.length > 0);
    body.forEach(has(...keys));
  };
  const cases = [
    ["me", (b) => {
      assert.deepEqual(b.user, { id: 11, display_name: "Ada Park", role: "admin" });
      assert.equal(b.workspace.surface, "app");
      assert.equal(b.vek_dm_id, 101);
    }],
    ["members", listOf("id", "display_name", "role", "joined_at")],
    ["invites", listOf("id", "sent_at", "invited_by", "status")],
    ["conversations", listOf("id", "kind", "name", "member", "unread_count", "last_message_id", "last_read_message_id")],
    ["conversations/101/messages", (b) => {
      assert.equal(b.has_more, false);
      assert.deepEqual(b.messages.map((m) => m.kind), KINDS);
      b.messages.forEach(has("id", "conversation_id", "thread_root_id", "author", "body", "run_id", "attachments",
        "reply_count", "last_reply_at", "created_at", "edited_at", "deleted_at", "kind", "payload"));
    }],
    ["approvals", listOf("pending_action_id", "conversation_id", "conversation_kind", "conversation_name", "thread_root_id", "message_id", "message")],
    ["connections", listOf("id", "connector_id", "name", "description", "connected", "connected_at")],
    ["usage", has("allowance", "credits_used", "period_start", "period_end", "per_person_cap", "people", "limits", "models")],
    ["pages", listOf("family", "title", "published_at", "owner_name", "schedule_name")],
    ["schedules", listOf("id", "name", "summary", "enabled", "mine", "owner")],
    ["activity", listOf("id", "what", "at", "by", "status")],
    ["meetings", listOf("id", "title", "started_at", "ended_at", "status", "user_notes", "summary", "notes", "failure_reason", "credits_used")],
    [`meetings/${DEMO.readyMeetingId}`, (b) => {
      assert.equal(b.meeting.id, DEMO.readyMeetingId);
      b.segments.forEach(has("source", "sequence", "offset_ms", "status", "text"));
      b.action_items.forEach(has("id", "text", "owner_hint", "status", "run_id"));
    }],
  ];
  for (const [path, check] of cases) {
    test(`GET ${path} answers with its record, and 401 without a token`, async () => {
      assert.equal((await t.api("GET", path)).status, 401);
      const token = await t.signIn();
      const res = await t.api("GET", path, { token });
      assert.equal(res.status, 200);
      check(res.body);
    });
  }
});

test("e-mail code sign-in asks for a workspace, then keeps the code for the retry", async () => {
  const email = DEMO.email;
  assert.equal((await t.api("POST", "auth/code", { json: { email } })).status, 204);
  const code = (await t.control("GET", "codes")).body[email];
  assert.match(code, /^\d{6}$/);
  const wrong = await t.api("POST", "auth/verify", { json: { email, code: code === "000000" ? "111111" : "000000" } });
  assert.equal(wrong.status, 422);
  assert.equal(wrong.body.error, "invalid_code");
  const choose = await t.api("POST", "auth/verify", { json: { email, code, device_name: "Linux PC", platform: "web" } });
  assert.equal(choose.status, 409);
  assert.deepEqual(choose.body.workspaces, [{ id: 1, name: "Northwind Studio" }, { id: 2, name: "Harbor Labs" }]);
  const ok = await t.api("POST", "auth/verify", { json: { email, code, workspace_id: 2 } });
  assert.equal(ok.status, 200);
  assert.equal(ok.body.workspace.name, "Harbor Labs");
  assert.equal((await t.api("GET", "me", { token: ok.body.token })).body.user.id, 21);
  const again = await t.api("POST", "auth/verify", { json: { email, code, workspace_id: 2 } });
  assert.equal(again.status, 422, "a code is used once");
});

test("sign-up, invites and sign-out", async () => {
  await t.api("POST", "auth/sign_up", { json: { email: "new@example.com", display_name: "Nia", workspace_name: "Nia Co" } });
  await t.control("PUT", "codes", { email: "new@example.com", code: "424242" });
  const signedUp = await t.api("POST", "auth/verify", { json: { email: "new@example.com", code: "424242" } });
  assert.equal(signedUp.body.workspace.name, "Nia Co");
  assert.equal(signedUp.body.user.role, "admin");

  const cases = [
    [{ code: DEMO.inviteCode }, 200],
    [{ code: DEMO.inviteCode }, 404], // used up
    [{ token: "invite-northwind-expired" }, 404],
  ];
  for (const [value, status] of cases) {
    const res = await t.api("POST", "invites/accept", { json: { ...value, email: "fay@northwind.example", display_name: "Fay" } });
    assert.equal(res.status, status, JSON.stringify(value));
  }
  const token = signedUp.body.token;
  assert.equal((await t.api("DELETE", "session", { token })).status, 204);
  assert.equal((await t.api("GET", "me", { token })).status, 401);
});

test("errors carry an error code and a sentence; ids are single path segments", async () => {
  const token = await t.signIn();
  const cases = [
    ["GET", "conversations/101%2F..%2F102/messages", 404, "not_found"],
    ["GET", "conversations/201/messages", 404, "not_found"], // another workspace
    ["POST", "conversations", 409, "name_taken", { name: "general" }],
    ["POST", "conversations", 422, "invalid_name", { name: "Not OK" }],
    ["POST", "approvals/pa-1/decision", 422, "invalid_decision", { decision: "maybe" }],
    ["DELETE", "members/11", 422, "cannot_remove_self"],
  ];
  for (const [method, path, status, code, json] of cases) {
    const res = await t.api(method, path, { token, json });
    assert.equal(res.status, status, path);
    assert.equal(res.body.error, code, path);
  }
  const memberToken = await t.signIn(DEMO.singleEmail);
  const denied = await t.api("DELETE", "members/13", { token: memberToken });
  assert.deepEqual([denied.status, denied.body.error, typeof denied.body.message], [403, "admin_only", "string"]);
});

test("a decision changes the card once", async () => {
  const token = await t.signIn();
  assert.equal((await t.api("POST", "approvals/pa-1/decision", { token, json: { decision: "approve_always" } })).status, 204);
  const second = await t.api("POST", "approvals/pa-1/decision", { token, json: { decision: "deny" } });
  assert.equal(second.status, 409);
  assert.deepEqual((await t.api("GET", "approvals", { token })).body, []);
  const card = (await t.api("GET", "conversations/101/messages", { token })).body.messages.find((m) => m.kind === "approval");
  assert.equal(card.payload.status, "approved_always");
  assert.equal(card.payload.decided_by, "Ada Park");
});

test("a post with files answers the message with skipped files and starts Vek's reply", async () => {
  await t.control("POST", "assistant", { delay_ms: 10 });
  const token = await t.signIn();
  const form = new FormData();
  form.append("body", "What changed?");
  form.append("files[]", new Blob(["a,b\n"], { type: "text/csv" }), "one.csv");
  form.append("files[]", new Blob(["MZ"]), "setup.exe");
  const res = await t.api("POST", "conversations/101/messages", { token, form });
  assert.equal(res.status, 201);
  assert.deepEqual(res.body.attachments.map((a) => a.filename), ["one.csv"]);
  assert.deepEqual(res.body.skipped_files.map((f) => f.name), ["setup.exe"]);
  const download = await fetch(`${t.service.url}/app-api/v1/artifacts/${res.body.attachments[0].id}`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(await download.text(), "a,b\n");

  const logged = (await t.control("GET", "requests")).body.find((r) => r.method === "POST" && r.path.endsWith("/messages"));
  assert.deepEqual(logged.form.map((p) => p.filename ?? p.value), ["What changed?", "one.csv", "setup.exe"]);

  const kinds = await until(async () => {
    const page = (await t.api("GET", "conversations/101/messages", { token })).body.messages;
    const after = page.filter((m) => m.id > res.body.id).map((m) => m.kind);
    return after.includes("answer") && after;
  }, "Vek's answer");
  assert.deepEqual(kinds, ["working", "answer"]);
});

test("threads: a reply bumps its root and the thread page holds root and replies", async () => {
  const token = await t.signIn();
  const root = (await t.api("GET", "conversations/102/messages", { token })).body.messages.find((m) => m.reply_count === 1);
  const form = new FormData();
  form.append("body", "Thanks!");
  form.append("thread_root_id", String(root.id));
  await t.api("POST", "conversations/102/messages", { token, form });
  const thread = (await t.api("GET", `conversations/102/messages?thread_root_id=${root.id}`, { token })).body.messages;
  assert.deepEqual(thread.map((m) => m.id === root.id || m.thread_root_id === root.id), [true, true, true]);
  assert.equal(thread[0].reply_count, 2);
  const older = (await t.api("GET", `conversations/102/messages?before=${root.id}`, { token })).body.messages;
  assert.ok(older.every((m) => m.id < root.id && m.thread_root_id === null));
});

test("meetings-only workspaces answer 403 meetings_only outside meetings and usage", async () => {
  const token = await t.signIn(DEMO.slackEmail, 3);
  assert.equal((await t.api("GET", "me", { token })).body.vek_dm_id, null);
  assert.equal((await t.api("GET", "meetings", { token })).status, 200);
  const res = await t.api("GET", "conversations", { token });
  assert.deepEqual([res.status, res.body.error], [403, "meetings_only"]);
});

describe("chunk upload", () => {
  const chunk = ({ audio = 64, ...fields } = {}) => {
    const form = new FormData();
    const all = { sequence: "3", source: "mic", offset_ms: "180000", duration_ms: "60000", ...fields };
    for (const [k, v] of Object.entries(all)) if (v !== null) form.append(k, v);
    if (audio !== null) form.append("audio", new Blob([new Uint8Array(audio)], { type: "audio/mp4" }), "mic-3.m4a");
    return form;
  };
  const cases = [
    ["accepted", DEMO.recordingMeetingId, {}, 201, null],
    ["an ended meeting", DEMO.readyMeetingId, {}, 409, "meeting_closed"],
    ["a meeting whose notes are being written", DEMO.finishingMeetingId, {}, 201, null],
    ["a meeting whose notes failed", DEMO.failedMeetingId, {}, 409, "meeting_closed"],
    ["no audio part", DEMO.recordingMeetingId, { audio: null }, 422, "invalid_chunk"],
    ["an empty source", DEMO.recordingMeetingId, { source: "" }, 422, "invalid_chunk"],
    ["a sequence that is not a number", DEMO.recordingMeetingId, { sequence: "x" }, 422, "invalid_chunk"],
    ["audio over the limit", DEMO.recordingMeetingId, { audio: CHUNK_AUDIO_LIMIT + 1 }, 413, "chunk_too_large"],
    ["an unknown meeting", "0000", {}, 404, "not_found"],
    ["a token the service does not know", DEMO.recordingMeetingId, { token: "nobody" }, 401, null],
  ];
  for (const [name, id, { token: given, ...fields }, status, code] of cases) {
    test(name, async () => {
      const token = given ?? (await t.signIn());
      const heard = async () => (await t.api("GET", `meetings/${id}`, { token })).body?.segments?.length;
      const before = await heard();
      const res = await t.api("POST", `meetings/${id}/chunks`, { token, form: chunk(fields) });
      assert.equal(res.status, status);
      if (code) assert.equal(res.body.error, code);
      else if (status === 201) {
        assert.deepEqual({ ...res.body.segment, text: undefined }, { source: "mic", sequence: 3, offset_ms: 180000, status: "done", text: undefined });
        assert.equal(await heard(), before + 1);
      }
    });
  }
});

test("an ended meeting takes its late minutes while Vek writes the notes, and refuses them once written", async () => {
  const token = await t.signIn();
  const id = DEMO.recordingMeetingId;
  const minute = async (sequence) => {
    const f = new FormData();
    for (const [k, v] of Object.entries({ sequence: String(sequence), source: "mic", offset_ms: "0", duration_ms: "60000" })) f.append(k, v);
    f.append("audio", new Blob([new Uint8Array(32)], { type: "audio/mp4" }), "mic.m4a");
    return t.api("POST", `meetings/${id}/chunks`, { token, form: f });
  };
  await t.control("POST", "notes", { hold: true });
  assert.equal((await minute(0)).status, 201);
  assert.equal((await t.api("POST", `meetings/${id}/finish`, { token, json: { ended_at: "2026-01-05T09:30:00.000Z" } })).status, 204);

  assert.equal((await minute(1)).status, 201);
  const writing = (await t.api("GET", `meetings/${id}`, { token })).body;
  assert.deepEqual([writing.meeting.status, writing.meeting.ended_at, writing.meeting.summary], ["finishing", "2026-01-05T09:30:00.000Z", ""]);

  await t.control("POST", "notes", { hold: false });
  const listed = (await t.api("GET", "meetings", { token })).body.find((m) => m.id === id);
  assert.equal(listed.status, "ready");
  const ready = (await t.api("GET", `meetings/${id}`, { token })).body;
  assert.equal(ready.meeting.summary, "A meeting of 2 transcribed minutes.");
  assert.deepEqual(ready.action_items.map((i) => i.status), ["offered"]);
  const late = await minute(2);
  assert.deepEqual([late.status, late.body.error], [409, "meeting_closed"]);
  const again = await t.api("POST", `meetings/${id}/finish`, { token, json: {} });
  assert.deepEqual([again.status, again.body.error], [409, "meeting_closed"]);
  // The demo's meeting whose notes never come stays as it is.
  const stays = (await t.api("GET", `meetings/${DEMO.finishingMeetingId}`, { token })).body;
  assert.equal(stays.meeting.status, "finishing");
  assert.equal((await t.control("POST", "notes", { hold: "yes" })).status, 422);
});

test("the demo holds a meeting in every status", async () => {
  const token = await t.signIn();
  const list = (await t.api("GET", "meetings", { token })).body;
  assert.deepEqual(new Set(list.map((m) => m.status)), new Set(["recording", "finishing", "ready", "failed"]));
});

test("injected failures answer in place of the service, once per count, and are logged", async () => {
  const token = await t.signIn();
  await t.control("POST", "failures", { method: "GET", path: "/app-api/v1/me", status: 401, count: 2 });
  await t.control("POST", "failures", { path: "/app-api/v1/meetings*", status: 503, body: { error: "down", message: "Down." } });
  assert.equal((await t.api("GET", "me", { token })).status, 401);
  assert.equal((await t.api("GET", "members", { token })).status, 200);
  assert.equal((await t.api("GET", "me", { token })).status, 401);
  assert.equal((await t.api("GET", "me", { token })).status, 200);
  const down = await t.api("GET", `meetings/${DEMO.readyMeetingId}`, { token });
  assert.deepEqual([down.status, down.body.message], [503, "Down."]);
  const log = (await t.control("GET", "requests")).body.filter((r) => r.path === "/app-api/v1/me");
  assert.deepEqual(log.map((r) => [r.status, r.authorization === `Bearer ${token}`]), [[401, true], [401, true], [200, true]]);
});

test("a held request waits unanswered until it is let go, then meets the failures as any other", async () => {
  const token = await t.signIn();
  await t.control("POST", "holds", { method: "POST", path: "/app-api/v1/conversations/*", count: 1 });
  await t.control("POST", "failures", { method: "POST", path: "/app-api/v1/conversations/102/messages", status: 500 });
  const form = new FormData();
  form.append("body", "held back");
  let settled = false;
  const post = t.api("POST", "conversations/102/messages", { token, form }).finally(() => (settled = true));
  for (;;) {
    const { waiting } = (await t.control("GET", "holds")).body;
    if (waiting.length > 0) {
      assert.deepEqual(waiting, [{ method: "POST", path: "/app-api/v1/conversations/102/messages" }]);
      break;
    }
  }
  // Other requests pass meanwhile; the rule was used up by the one it holds.
  assert.equal((await t.api("GET", "me", { token })).status, 200);
  assert.equal(settled, false);
  assert.deepEqual((await t.control("GET", "holds")).body.rules, []);
  assert.deepEqual((await t.control("POST", "holds/release")).body, { released: 1 });
  assert.equal((await post).status, 500);

  await t.control("POST", "holds", { method: "GET", path: "/app-api/v1/members" });
  const members = t.api("GET", "members", { token });
  while ((await t.control("GET", "holds")).body.waiting.length === 0);
  await t.control("POST", "reset");
  assert.equal((await members).status, 401, "a reset lets it go, into the fresh world that knows no token");
});

test("CORS admits the app origin and loopback pages only", async () => {
  const cases = [
    ["app://localhost", "app://localhost"],
    ["http://127.0.0.1:4173", "http://127.0.0.1:4173"],
    ["https://evil.example", null],
  ];
  for (const [origin, allowed] of cases) {
    const res = await t.call("OPTIONS", "/app-api/v1/me", { headers: { Origin: origin, "Access-Control-Request-Method": "GET" } });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get("access-control-allow-origin"), allowed, origin);
    if (allowed) assert.match(res.headers.get("access-control-allow-headers"), /Authorization/);
  }
});

test("the update endpoint names the current version until a manifest is set", async () => {
  const current = await t.call("GET", "/desktop/latest.json");
  assert.deepEqual([current.status, current.body.version, current.body.platforms], [200, "0.1.4", {}]);
  const manifest = { version: "0.2.0", notes: "Fixes", platforms: {} };
  await t.control("PUT", "update", { manifest });
  assert.deepEqual((await t.call("GET", "/desktop/latest.json")).body, manifest);
  await t.control("PUT", "update", { status: 503 });
  assert.equal((await t.call("GET", "/desktop/latest.json")).status, 503);
  assert.equal((await t.call("GET", "/desktop/..%2Fpackage.json")).status, 404);
});

test("every writing endpoint answers with its documented status", async () => {
  const token = await t.signIn();
  const post = new FormData();
  post.append("body", "hi");
  const m = DEMO.readyMeetingId;
  const cases = [
    ["POST", "auth/code", { email: DEMO.singleEmail }, 204, false],
    ["POST", "invites", { emails: ["x@northwind.example", DEMO.singleEmail] }, 200],
    ["DELETE", "invites/inv-1", undefined, 204],
    ["POST", "conversations", { name: "ops" }, 201],
    ["POST", "conversations/104/membership", undefined, 204],
    ["DELETE", "conversations/104/membership", undefined, 204],
    ["POST", "conversations/102/messages", post, 201],
    ["POST", "conversations/102/read", { message_id: 1020 }, 204],
    ["POST", "approvals/pa-1/decision", { decision: "deny" }, 204],
    ["POST", "delegations/gr-1/decision", { decision: "allow" }, 204],
    ["POST", "runs/run-1/stop", undefined, 204],
    ["POST", "runs/run-1/free_rerun", { feedback: "shorter" }, 204],
    ["POST", "memories/mem-1/restore", undefined, 204],
    ["POST", "memories/mem-1/contradiction", { keep: true }, 204],
    ["POST", "connections/github/link", undefined, 200],
    ["DELETE", "connections/cn-1", undefined, 204],
    ["GET", "artifacts/art-1", undefined, 200],
    ["POST", "pages/weekly%20metrics/open", undefined, 200],
    ["PATCH", "schedules/sc-1", { enabled: false }, 204],
    ["DELETE", "schedules/sc-1", undefined, 204],
    ["POST", "meetings", { title: "Standup", started_at: "2026-01-05T09:00:00.000Z" }, 201],
    ["PATCH", `meetings/${m}`, { user_notes: "Bring the slides." }, 200],
    ["POST", `meetings/${m}/action_items/ai-1/decision`, { decision: "do" }, 200],
    ["POST", `meetings/${DEMO.recordingMeetingId}/finish`, { ended_at: "2026-01-05T09:30:00.000Z" }, 204],
    ["DELETE", `meetings/${m}`, undefined, 204],
    ["DELETE", "members/14", undefined, 204],
    ["DELETE", "session", undefined, 204],
  ];
  for (const [method, path, body, status, auth = true] of cases) {
    const options = { token: auth ? token : undefined };
    if (body instanceof FormData) options.form = body;
    else options.json = body;
    const res = await t.api(method, path, options);
    assert.equal(res.status, status, `${method} ${path}: ${JSON.stringify(res.body)}`);
  }
});
