// The workspace pages' endpoints: their rules, their documented failures, and changes the next fetch sees.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { DEMO } from "../lib/demo-data.mjs";
import { startTestService } from "./helpers.mjs";

let t;
let admin;
let member;
before(async () => {
  t = await startTestService();
});
after(() => t.close());
beforeEach(async () => {
  await t.control("POST", "reset");
  admin = await t.signIn();
  member = await t.signIn(DEMO.singleEmail);
});

const get = async (path, token = admin) => (await t.api("GET", path, { token })).body;
const send = (method, path, json, token = admin) => t.api(method, path, { token, json });
const statusOf = (invites, id) => invites.find((i) => i.id === id)?.status;

describe("invites", () => {
  test("a send answers each address once, and what was sent is waiting first at the next fetch", async () => {
    const res = await send("POST", "invites", {
      emails: ["New@Example.com", "new@example.com", "fay@northwind.example", DEMO.singleEmail, "x@bounce.example"],
    });
    assert.equal(res.status, 200);
    assert.deepEqual(res.body.results.map((r) => [r.index, r.status]), [
      [0, "sent"], [2, "already_invited"], [3, "already_member"], [4, "not_sent"],
    ]);
    const invites = await get("invites");
    assert.equal(invites.filter((i) => i.status === "pending").length, 2);
    // Newest first: the one just sent, then the demo's two.
    assert.deepEqual(invites.map((i) => i.id).slice(1), ["inv-1", "inv-2"]);
    assert.equal(invites[0].invited_by, "Ada Park");
  });

  test("a malformed address fails the whole send with its positions", async () => {
    const res = await send("POST", "invites", { emails: ["ok@example.com", "nope", "also@bad", 7] });
    assert.deepEqual([res.status, res.body.error, res.body.invalid_indexes], [422, "invalid_email", [1, 2, 3]]);
    assert.equal((await get("invites")).length, 2);
  });

  test("sends stop at 50 a day", async () => {
    for (let n = 0; n < 2; n += 1) {
      const emails = Array.from({ length: 20 }, (_, i) => `p${n}-${i}@example.com`);
      assert.equal((await send("POST", "invites", { emails })).status, 200);
    }
    const emails = Array.from({ length: 11 }, (_, i) => `late${i}@example.com`);
    const res = await send("POST", "invites", { emails });
    assert.deepEqual([res.status, res.body.error], [429, "invite_limit_reached"]);
  });

  for (const [label, emails] of [["none", []], ["21", Array.from({ length: 21 }, (_, i) => `a${i}@example.com`)], ["no list", null]]) {
    test(`a send of ${label} addresses is refused`, async () => {
      const res = await send("POST", "invites", { emails });
      assert.deepEqual([res.status, res.body.error], [422, "invalid_emails"]);
    });
  }

  test("an admin or the sender revokes a pending invite; nobody revokes one twice", async () => {
    await send("POST", "invites", { emails: ["from-ben@example.com"] }, member);
    const mine = (await get("invites")).find((i) => i.invited_by === "Ben Ortiz").id;
    const cases = [
      ["inv-1", member, 403, "not_yours"],
      [mine, member, 204],
      [mine, admin, 409, "not_pending"],
      ["inv-2", admin, 409, "not_pending"], // expired
      ["inv-1", admin, 204],
      ["inv-404", admin, 404, "not_found"],
    ];
    for (const [id, token, status, code] of cases) {
      const res = await send("DELETE", `invites/${id}`, undefined, token);
      assert.deepEqual([res.status, res.body?.error], [status, code], id);
    }
    const invites = await get("invites");
    assert.deepEqual([statusOf(invites, "inv-1"), statusOf(invites, mine)], ["revoked", "revoked"]);
  });
});

describe("members", () => {
  test("an admin removes a member, who is signed out and gone from the next list", async () => {
    const ben = await t.signIn(DEMO.singleEmail);
    assert.equal((await send("DELETE", "members/12", undefined, member)).status, 403);
    assert.equal((await send("DELETE", "members/12")).status, 204);
    assert.deepEqual((await get("members")).map((m) => m.display_name), ["Ada Park", "Chloe Reyes", "Dev Patel"]);
    assert.equal((await t.api("GET", "me", { token: ben })).status, 401);
    assert.equal((await send("DELETE", "members/12")).status, 404);
  });
});

describe("connections", () => {
  test("opening the link's page connects the app; disconnecting moves it back", async () => {
    const link = await send("POST", "connections/github/link");
    assert.equal(link.status, 200);
    const page = await fetch(link.body.url);
    assert.equal(page.status, 200);
    const github = (await get("connections")).find((c) => c.connector_id === "github");
    assert.equal(github.connected, true);
    assert.ok(!Number.isNaN(Date.parse(github.connected_at)));

    assert.deepEqual((await send("POST", "connections/github/link")).body.error, "already_connected");
    assert.equal((await send("DELETE", `connections/${github.id}`)).status, 204);
    const after = (await get("connections")).find((c) => c.connector_id === "github");
    assert.deepEqual([after.connected, after.connected_at], [false, null]);
    assert.equal((await send("DELETE", `connections/${github.id}`)).status, 404);
    assert.equal((await send("POST", "connections/nothing%20here/link")).status, 404);
  });
});

describe("schedules, pages and activity", () => {
  test("an admin sees every schedule, anyone else only their own", async () => {
    assert.deepEqual((await get("schedules")).map((s) => [s.id, s.mine]), [["sc-1", true], ["sc-2", false]]);
    assert.deepEqual(await get("schedules", member), []);
  });

  test("a pause shows at the next fetch; a deleted schedule takes its pages along", async () => {
    assert.equal((await send("PATCH", "schedules/sc-1", { enabled: false })).status, 204);
    assert.equal((await get("schedules")).find((s) => s.id === "sc-1").enabled, false);
    assert.equal((await send("PATCH", "schedules/sc-1", { enabled: "no" })).status, 422);
    assert.equal((await send("PATCH", "schedules/sc-2", { enabled: true }, member)).status, 403);

    assert.equal((await send("DELETE", "schedules/sc-1")).status, 204);
    assert.deepEqual((await get("schedules")).map((s) => s.id), ["sc-2"]);
    assert.deepEqual((await get("pages")).map((p) => p.family), ["launch-recap", "onboarding-guide"]);
  });

  test("a page opens at an address of its own", async () => {
    const res = await send("POST", "pages/weekly%20metrics/open");
    assert.equal(res.status, 200);
    assert.match(res.body.url, /\/demo\/pages\/weekly%20metrics$/);
    assert.equal((await send("POST", "pages/missing/open")).status, 404);
  });

  test("activity comes newest first, and only admins see it", async () => {
    assert.deepEqual((await get("activity")).map((a) => a.id), ["ac-4", "ac-3", "ac-2", "ac-1"]);
    const res = await t.api("GET", "activity", { token: member });
    assert.deepEqual([res.status, res.body.error], [403, "admin_only"]);
  });
});

describe("usage", () => {
  test("reports the calendar month in UTC, the total of its people and the viewer's limits", async () => {
    const report = await get("usage");
    const start = new Date(report.period_start);
    const end = new Date(report.period_end);
    assert.deepEqual([start.getUTCDate(), start.getUTCHours(), end.getUTCDate()], [1, 0, 1]);
    assert.equal((end.getUTCMonth() - start.getUTCMonth() + 12) % 12, 1);
    assert.equal(report.credits_used, report.people.reduce((sum, p) => sum + p.credits_used, 0));
    assert.equal(report.people.filter((p) => p.user_id === null).length, 1);
    assert.deepEqual(report.limits, { per_person_cap: 150, workspace_cap: 500, connect_admin_only: false });
    const other = (await t.api("GET", "usage", { token: await t.signIn(DEMO.email, 2) })).body;
    assert.deepEqual([other.allowance, other.models], [null, []]);
  });
});
