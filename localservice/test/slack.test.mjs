import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { s256 } from "../lib/auth.mjs";
import { startTestService } from "./helpers.mjs";

let t;
before(async () => {
  t = await startTestService();
});
after(() => t.close());
beforeEach(() => t.control("POST", "reset"));

// The worked example of RFC 7636, appendix B.
const VERIFIER = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const CHALLENGE = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

test("S256 of the RFC 7636 verifier is its challenge", () => {
  assert.equal(s256(VERIFIER), CHALLENGE);
});

async function startPage(challenge) {
  const res = await fetch(`${t.service.url}/api/auth/app/slack?code_challenge=${encodeURIComponent(challenge)}`, { redirect: "manual" });
  assert.equal(res.status, 302);
  return new URL(res.headers.get("location"));
}

test("the Slack page sends the browser back to the app with a code that only the verifier redeems", async () => {
  const back = await startPage(CHALLENGE);
  assert.equal(`${back.protocol}//${back.host}${back.pathname}`, "vantle://auth/slack");
  const code = back.searchParams.get("code");
  assert.match(code, /^[A-Za-z0-9_-]+$/);

  const exchange = (body) => t.api("POST", "auth/slack", { json: { device_name: "Linux PC", platform: "linux", ...body } });
  const wrong = await exchange({ code, code_verifier: VERIFIER.replace("d", "e") });
  assert.deepEqual([wrong.status, wrong.body.error], [400, "invalid_grant"]);
  // The failed try used the code up, as a real exchange would.
  assert.equal((await exchange({ code, code_verifier: VERIFIER })).status, 400);

  const fresh = (await startPage(CHALLENGE)).searchParams.get("code");
  const ok = await exchange({ code: fresh, code_verifier: VERIFIER });
  assert.equal(ok.status, 200);
  assert.equal(ok.body.workspace.surface, "slack");
  assert.equal(typeof ok.body.token, "string");
  assert.equal((await exchange({ code: fresh, code_verifier: VERIFIER })).status, 400, "a code is redeemed once");
});

test("a missing challenge or a forced error comes back as the error parameter", async () => {
  const cases = [
    [null, "", "invalid_request"],
    [null, "short", "invalid_request"],
    ["access_denied", CHALLENGE, "access_denied"],
  ];
  for (const [forced, challenge, error] of cases) {
    if (forced) await t.control("POST", "slack", { error: forced });
    const back = await startPage(challenge);
    assert.equal(back.searchParams.get("error"), error);
    assert.equal(back.searchParams.get("code"), null);
  }
  assert.ok((await startPage(CHALLENGE)).searchParams.get("code"), "a forced error is used once");
});

test("a Slack user the service does not know comes back as slack_user_unknown", async () => {
  await t.control("POST", "slack", { email: "stranger@nowhere.example" });
  const back = await startPage(CHALLENGE);
  assert.equal(`${back.protocol}//${back.host}${back.pathname}`, "vantle://auth/slack");
  assert.deepEqual([back.searchParams.get("error"), back.searchParams.get("code")], ["slack_user_unknown", null]);
});
