// The meetings views in Chromium against the stand-in: the list of every status, a live meeting whose
// minutes the service already transcribed, the finished meeting with a decision, and screenshots of
// the three in both themes, wide and narrow, in e2e/out/screenshots/.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import { control, launchBrowser, openSignedIn, requests, SERVICE_URL, waitFor } from "./harness.mjs";
import { lookAt } from "./looks.mjs";

const RECORDING = "5e1f0c2a-0000-4a6b-9c1d-00000000a001";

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

// Minutes of the recording meeting, posted as the host's uploader posts them.
async function uploadMinutes(token, minutes) {
  for (const [sequence, source] of minutes) {
    const form = new FormData();
    const fields = { sequence, source, offset_ms: sequence * 60_000, duration_ms: 60_000 };
    for (const [key, value] of Object.entries(fields)) form.append(key, String(value));
    form.append(
      "audio",
      new Blob([new Uint8Array(2048 + sequence)], { type: "audio/mp4" }),
      `${source}-${sequence}.m4a`,
    );
    const res = await fetch(`${SERVICE_URL}/app-api/v1/meetings/${RECORDING}/chunks`, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}` },
      body: form,
    });
    assert.equal(res.status, 201);
  }
}

async function openMeetings() {
  const auth = await openSignedIn(page);
  await page.getByRole("navigation", { name: "Conversations" }).getByRole("button", { name: "Meetings" }).click();
  await page.getByRole("list", { name: "Meetings" }).waitFor();
  return auth;
}

// The meeting that records, opened from the list.
async function openRecording() {
  const auth = await openMeetings();
  await page
    .getByRole("list", { name: "Meetings" })
    .getByRole("button", { name: /^Meeting, (Today|Yesterday) at/ })
    .click();
  return auth;
}

// The view as it stands, wide and then narrow.
async function shot(name) {
  await lookAt(page, `${name}-wide`);
  await page.setViewportSize({ width: 390, height: 800 });
  await lookAt(page, `${name}-narrow`);
  await page.setViewportSize({ width: 1280, height: 800 });
}

test("the list, a live meeting and a finished one with a decision", async () => {
  const { token } = await openMeetings();
  const rows = page.getByRole("list", { name: "Meetings" }).getByRole("button");
  assert.equal(await rows.count(), 4);
  assert.deepEqual(await page.locator(".meeting-status").allTextContents(), [
    "Recording",
    "Writing notes",
    "Notes failed",
  ]);
  await page.getByText("Recording works in the Vantle app for Mac. Meetings you record there show up here.").waitFor();

  await uploadMinutes(token, [
    [0, "mic"],
    [0, "system"],
  ]);
  // The recording began five minutes ago: in the first minutes after midnight that was yesterday.
  await rows.filter({ hasText: /^Meeting, (Today|Yesterday) at/ }).click();
  await page.getByRole("region", { name: "Meeting in progress" }).waitFor();
  await page.getByText("This meeting is not recording on this computer.", { exact: false }).waitFor();
  assert.deepEqual(await page.locator(".transcript-who").allTextContents(), ["Me", "Them"]);

  await page.getByRole("textbox", { name: "Your notes" }).fill("Ask about the budget");
  await page.locator(".save-state", { hasText: /^Saved$/ }).waitFor();
  const saved = await requests((r) => r.method === "PATCH" && r.path === `/app-api/v1/meetings/${RECORDING}`);
  assert.deepEqual(
    saved.map((r) => r.body),
    [{ user_notes: "Ask about the budget" }],
  );

  await page.getByRole("button", { name: "Back to meetings" }).click();
  await rows.filter({ hasText: "Design review" }).click();
  await page.getByRole("heading", { name: "Summary" }).waitFor();
  const item = page.locator(".action-item", { hasText: "Check the icon licence" });
  await item.getByRole("button", { name: "Skip" }).click();
  await item.getByText("Skipped").waitFor();
});

test("notes saves that overlap end with the last text on the service, and Saved shows over what it holds", async () => {
  const { token } = await openRecording();
  const path = `/app-api/v1/meetings/${RECORDING}`;
  await control("POST", "delays", { delay_ms: 4_000, method: "PATCH", path, count: 1 });
  const notes = page.getByRole("textbox", { name: "Your notes" });
  await notes.fill("Budget");
  // The first save is on its way, and its answer is late.
  await waitFor(async () => (await control("GET", "delays")).length === 0, { what: "the first save" });
  await notes.fill("Budget, and hiring");
  await waitFor(async () => (await requests((r) => r.method === "PATCH" && r.path === path)).length === 2, {
    what: "both saves answered",
  });
  await page.locator(".save-state", { hasText: /^Saved$/ }).waitFor();
  const res = await fetch(`${SERVICE_URL}${path}`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal((await res.json()).meeting.user_notes, "Budget, and hiring");
  assert.equal(await notes.inputValue(), "Budget, and hiring");
});

test("notes typed a moment before signing out are saved with that session", async () => {
  const { token } = await openRecording();
  await page.getByRole("textbox", { name: "Your notes" }).fill("Last words before leaving");
  await page.locator(".user-btn").click();
  await page.getByRole("menuitem", { name: "Sign out" }).click();
  await page.getByLabel("Work email").waitFor();

  const log = await requests();
  const signedOutAt = log.findIndex((r) => r.method === "DELETE" && r.path === "/app-api/v1/session");
  const saves = log
    .map((r, i) => ({ ...r, i }))
    .filter((r) => r.method === "PATCH" && r.path === `/app-api/v1/meetings/${RECORDING}`);
  assert.deepEqual(
    saves.map((r) => [r.body, r.authorization, r.status]),
    [[{ user_notes: "Last words before leaving" }, `Bearer ${token}`, 200]],
  );
  assert.ok(saves[0].i < signedOutAt, "saved before the session ended");
});

test("screenshots of the meetings views", async () => {
  for (const theme of ["light", "dark"]) {
    await page.close();
    page = await browser.newPage();
    await page.emulateMedia({ colorScheme: theme });
    await control("POST", "reset");
    const { token } = await openMeetings();
    await shot(`meetings-list-${theme}`);

    await uploadMinutes(token, [
      [0, "mic"],
      [0, "system"],
      [1, "mic"],
      [2, "system"],
    ]);
    await page
      .getByRole("list", { name: "Meetings" })
      .getByRole("button", { name: /^Meeting, (Today|Yesterday) at/ })
      .click();
    await page.locator(".transcript-line").nth(3).waitFor();
    await page.getByRole("textbox", { name: "Your notes" }).fill("Budget: ask Chloe.\nLaunch moves to Thursday.");
    await shot(`meeting-live-${theme}`);

    await page.getByRole("button", { name: "Back to meetings" }).click();
    await page
      .getByRole("list", { name: "Meetings" })
      .getByRole("button", { name: /Design review/ })
      .click();
    await page.getByRole("heading", { name: "Action items" }).waitFor();
    await page.getByRole("button", { name: "Delete meeting" }).click();
    await page.getByRole("button", { name: "Delete for good" }).scrollIntoViewIfNeeded();
    await shot(`meeting-notes-${theme}`);

    // A workspace that uses Vek in Slack opens on its meetings, with the short sidebar.
    await page.close();
    page = await browser.newPage();
    await page.emulateMedia({ colorScheme: theme });
    await openSignedIn(page, { email: "ada@fjord.example", workspace_id: 3 });
    await page.getByText("No meetings yet.", { exact: false }).waitFor();
    await shot(`meetings-only-${theme}`);
  }
});
