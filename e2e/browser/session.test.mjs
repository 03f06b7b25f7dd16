import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import { control, launchBrowser, openSignedIn, requests, TOKEN_KEY } from "./harness.mjs";

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());
beforeEach(async () => {
  await control("POST", "reset");
  page = await browser.newPage();
});
afterEach(() => page.close());

const signedInShell = () => page.locator(".shell");
const signInHeading = () => page.getByRole("heading", { name: "Sign in to Vantle" });
const storedToken = () => page.evaluate((key) => sessionStorage.getItem(key), TOKEN_KEY);
const meRequests = () => requests((r) => r.method === "GET" && r.path === "/app-api/v1/me");

test("a stored token restores the session after a reload", async () => {
  const { token } = await openSignedIn(page);
  await signedInShell().getByText("Ada Park").first().waitFor();

  await control("DELETE", "requests");
  await page.reload();
  await signedInShell().waitFor();
  assert.equal(await signInHeading().count(), 0);
  assert.equal(await storedToken(), token);
  const me = await meRequests();
  assert.deepEqual(me.map((r) => [r.status, r.authorization]), [[200, `Bearer ${token}`]]);
});

test("a 401 on GET me signs out and forgets the token", async () => {
  const { token } = await openSignedIn(page);
  await signedInShell().waitFor();

  await control("POST", "failures", { method: "GET", path: "/app-api/v1/me", status: 401, body: { error: "unauthorized" } });
  await page.reload();
  await signInHeading().waitFor();
  assert.equal(await signedInShell().count(), 0);
  assert.equal(await storedToken(), null);
  assert.ok((await meRequests()).some((r) => r.status === 401 && r.authorization === `Bearer ${token}`));

  // Nothing is left to restore: a further reload asks the service nothing and stays signed out.
  await control("DELETE", "requests");
  await page.reload();
  await signInHeading().waitFor();
  assert.deepEqual(await meRequests(), []);
});

test("a token the socket cannot carry leaves the session working", async () => {
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  // A blank is fine in a header but not in a subprotocol, so the browser refuses to build the socket.
  await openSignedIn(page, { token: "vek token with blanks" });
  await signedInShell().getByText("Ada Park").first().waitFor();
  await new Promise((resolve) => setTimeout(resolve, 2000)); // two retries of the back-off
  assert.equal(await signedInShell().count(), 1);
  assert.deepEqual(errors, []);
  assert.deepEqual(await requests((r) => r.path === "/cable"), [], "no socket was ever opened");
});
