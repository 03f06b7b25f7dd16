import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startTestService } from "./helpers.mjs";

let t;
before(async () => {
  t = await startTestService();
});
after(() => t.close());

test("the controls answer only the harness that holds the run's secret, and never with CORS", async () => {
  const page = { Origin: "http://127.0.0.1:4173" };
  const cases = [
    [{ ...page }, 403],
    [{ ...page, "X-Control-Secret": "guess" }, 403],
    [{ ...page, "X-Control-Secret": `${t.controlSecret}x` }, 403],
    [{ ...page, "X-Control-Secret": t.controlSecret }, 200],
  ];
  for (const [headers, status] of cases) {
    const res = await t.call("GET", "/__control/requests", { headers });
    assert.equal(res.status, status, JSON.stringify(headers));
    assert.equal(res.headers.get("access-control-allow-origin"), null);
  }
  const minted = await t.call("POST", "/__control/sessions", { json: { email: "ada@northwind.example" }, headers: page });
  assert.equal(minted.status, 403);
  assert.equal(minted.body.token, undefined);
  const preflight = await t.call("OPTIONS", "/__control/requests", {
    headers: { ...page, "Access-Control-Request-Method": "GET", "Access-Control-Request-Headers": "x-control-secret" },
  });
  assert.equal(preflight.headers.get("access-control-allow-origin"), null);
});

test("a service started without a secret has no controls", async () => {
  const bare = await startTestService({ controlSecret: null });
  try {
    const res = await bare.control("GET", "requests");
    assert.deepEqual([res.status, res.body.error], [404, "not_found"]);
    assert.equal((await bare.api("POST", "auth/code", { json: { email: "ada@northwind.example" } })).status, 204);
  } finally {
    await bare.close();
  }
});
