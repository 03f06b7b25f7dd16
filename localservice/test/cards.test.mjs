import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { startTestService, until } from "./helpers.mjs";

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

const messages = async () => (await t.api("GET", "conversations/101/messages", { token })).body.messages;
const post = (path, json) => t.api("POST", path, { token, json });

async function ask(body = "How did the launch go?") {
  const form = new FormData();
  form.append("body", body);
  const sent = (await t.api("POST", "conversations/101/messages", { token, form })).body;
  return until(async () => (await messages()).find((m) => m.id > sent.id && m.kind === "working"), "the working card");
}

test("a run takes its steps one by one and stops without an answer", async () => {
  // Steps far apart, taken here through the control: what the card shows depends on no clock.
  await t.control("POST", "assistant", { delay_ms: 10, step_ms: 600_000 });
  const working = await ask();
  const card = async () => (await messages()).find((m) => m.id === working.id).payload;
  assert.deepEqual([working.payload.state, working.payload.stoppable, working.payload.lines.length], ["working", true, 1]);
  assert.deepEqual((await t.control("POST", "assistant/step")).body, { runs: 1 });
  assert.equal((await card()).lines.length, 2);
  assert.equal((await post(`runs/${working.run_id}/stop`)).status, 204);
  assert.deepEqual([(await card()).state, (await card()).stoppable], ["stopped", false]);
  // A stopped run has no step left to take, so nothing can bring its answer.
  assert.deepEqual((await t.control("POST", "assistant/step")).body, { runs: 0 });
  assert.equal((await card()).lines.length, 2);
  assert.equal((await messages()).filter((m) => m.run_id === working.run_id && m.kind === "answer").length, 0);
});

test("a finished run ends in an answer that offers one free rerun", async () => {
  await t.control("POST", "assistant", { delay_ms: 10 });
  const working = await ask();
  const answer = await until(async () => (await messages()).find((m) => m.run_id === working.run_id && m.kind === "answer"), "the answer");
  assert.equal((await messages()).find((m) => m.id === working.id).payload.state, "finished");
  assert.equal(answer.payload.free_rerun, "offered");
  assert.ok(answer.body.endsWith(answer.payload.receipt));
});

test("Vek shows his progress in the asking message's thread in a channel, and answers where he was asked", async () => {
  await t.control("POST", "assistant", { delay_ms: 5 });
  const page = async (conversation, query = "") =>
    (await t.api("GET", `conversations/${conversation}/messages${query}`, { token })).body.messages;
  const generalRoot = (await page(102)).find((m) => m.reply_count === 1);
  const cases = [
    ["the DM", 101, "How did the launch go?", null],
    ["a channel", 102, "@Vek sum up the launch notes", null],
    ["a thread of a channel", 102, "and the open questions?", generalRoot.id],
  ];
  const seen = [];
  const sentIds = [];
  for (const [where, conversation, body, threadRootId] of cases) {
    const form = new FormData();
    form.append("body", body);
    if (threadRootId !== null) form.append("thread_root_id", String(threadRootId));
    const sent = (await t.api("POST", `conversations/${conversation}/messages`, { token, form })).body;
    sentIds.push(sent.id);
    const both = async () => [
      ...(await page(conversation)),
      ...(await page(conversation, `?thread_root_id=${threadRootId ?? sent.id}`)),
    ];
    const answer = await until(async () => (await both()).find((m) => m.id > sent.id && m.kind === "answer"), where);
    const working = (await both()).find((m) => m.run_id === answer.run_id && m.kind === "working");
    const asked = (await both()).find((m) => m.id === sent.id);
    seen.push([where, working.thread_root_id, answer.thread_root_id, asked.reply_count]);
  }
  assert.deepEqual(seen, [
    ["the DM", null, null, 0],
    ["a channel", sentIds[1], null, 1],
    ["a thread of a channel", generalRoot.id, generalRoot.id, 0],
  ]);
});

test("a free rerun answers each refusal the client knows", async () => {
  await t.control("POST", "assistant", { delay_ms: 5, step_ms: 60_000 });
  const live = await ask();
  const expect = async (path, status, code) => {
    const res = await post(path, { feedback: "the totals are wrong" });
    assert.equal(res.status, status, path);
    if (code) assert.deepEqual([res.body.error, typeof res.body.message], [code, "string"], path);
  };
  await expect("runs/nope/free_rerun", 404, "not_found");
  await expect(`runs/${live.run_id}/free_rerun`, 409, "not_finished");
  // The live run keeps waiting for its next step; the rerun's own run goes straight to its answer.
  await t.control("POST", "assistant", { step_ms: 0 });
  await expect("runs/run-1/free_rerun", 204);
  await expect("runs/run-1/free_rerun", 409, "already_rerun");
  const rerun = await until(
    async () => (await messages()).find((m) => m.kind === "answer" && m.run_id !== "run-1" && m.run_id !== live.run_id),
    "the rerun's answer",
  );
  assert.equal(rerun.payload.free_rerun, "");
  assert.equal((await post(`runs/${rerun.run_id}/free_rerun`, { feedback: "again" })).body.error, "chained");
});

test("free reruns end at a limit per person", async () => {
  const statuses = [];
  for (let i = 0; i < 6; i++) {
    await t.control("PATCH", `messages/${(await messages()).find((m) => m.kind === "answer").id}`, {
      payload: { artifacts: [], receipt: "", free_rerun: "offered" },
    });
    const res = await post("runs/run-1/free_rerun", { feedback: `try ${i}` });
    statuses.push(res.status === 204 ? 204 : res.body.error);
  }
  assert.deepEqual(statuses, [204, 204, 204, 204, 204, "over_limit"]);
});

test("an approval only its asker may decide answers 403, and a decided one 409", async () => {
  const approval = (await messages()).find((m) => m.kind === "approval");
  await t.control("PATCH", `messages/${approval.id}`, { payload: { ...approval.payload, can_decide: false } });
  const refused = await post("approvals/pa-1/decision", { decision: "approve" });
  assert.deepEqual([refused.status, refused.body.error], [403, "not_allowed"]);
  await t.control("PATCH", `messages/${approval.id}`, { payload: approval.payload });
  assert.equal((await post("approvals/pa-1/decision", { decision: "approve" })).status, 204);
  const again = await post("approvals/pa-1/decision", { decision: "deny" });
  assert.deepEqual([again.status, again.body.error], [409, "already_decided"]);
});

test("a delay holds the next matching requests back, then runs out", async () => {
  const rule = { method: "POST", path: "/app-api/v1/delegations/*", delay_ms: 300 };
  await t.control("POST", "delays", rule);
  assert.deepEqual((await t.control("GET", "delays")).body, [{ delay: 300, count: 1, method: "POST", path: rule.path }]);
  const started = Date.now();
  assert.equal((await post("delegations/gr-1/decision", { decision: "allow" })).status, 204);
  const waited = Date.now() - started;
  assert.ok(waited >= 290, `${waited} ms`);
  // Taken once, the rule is gone: the next request is not held.
  assert.deepEqual((await t.control("GET", "delays")).body, []);
  assert.equal((await post("delegations/gr-1/decision", { decision: "allow" })).status, 409);
  const bad = await t.control("POST", "delays", { delay_ms: -1 });
  assert.equal(bad.status, 422);
});
