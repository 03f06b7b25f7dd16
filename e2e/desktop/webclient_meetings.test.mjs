// Meetings in the real host against the stand-in: chunk files put into the private meetings folder as a
// recorder would are uploaded, and the open meeting shows the segments, the refused minute's notice and
// the minutes still waiting without a reload; "End meeting" closes the meeting and the minutes still on
// disk upload after it, even on a slow line or after a server error, and those refused after the notes
// are counted on the notes; the
// finished meeting shows its notes and takes a decision; a record link from a later start opens the
// Meetings page, and starting a recording shows the host's answer; one user's waiting audio never goes
// with the next user's token and goes up when its own user signs in again.
import assert from "node:assert/strict";
import { mkdir, readdir, rename, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { By } from "selenium-webdriver";

import {
  builtServiceUrl, env, reloadWithSession, signedInAs, sleep, startDirect, startHost, startStandIn, waitFor,
} from "./harness.mjs";

const RECORDING = "5e1f0c2a-0000-4a6b-9c1d-00000000a001";
const CHUNKS = `/app-api/v1/meetings/${RECORDING}/chunks`;
const meetingsDir = () => path.join(process.env.XDG_DATA_HOME, env.appId, "meetings");

// One minute of one source, written the way a recorder writes it: each file under a ".part" name first,
// the audio before its sidecar, so the uploader never sees half a chunk.
async function recordMinute(serverUrl, sequence, source, meetingId = RECORDING) {
  const folder = path.join(meetingsDir(), meetingId);
  await mkdir(folder, { recursive: true });
  const stem = path.join(folder, `${sequence}-${source || "unknown"}`);
  const meta = {
    meeting_id: meetingId,
    sequence,
    source,
    offset_ms: sequence * 60_000,
    duration_ms: 60_000,
    server_url: serverUrl,
  };
  for (const [file, content] of [
    [`${stem}.m4a`, Buffer.alloc(3000 + sequence, 7)],
    [`${stem}.json`, JSON.stringify(meta)],
  ]) {
    await writeFile(`${file}.part`, content);
    await rename(`${file}.part`, file);
  }
}

const pageText = (host) => host.driver.executeScript("return document.body ? document.body.innerText : ''");
const waitForText = (host, text, timeout = 20000) =>
  waitFor(async () => (await pageText(host)).includes(text), { timeout, what: `"${text}" on the page` });
const transcriptLines = (host) =>
  host.driver.executeScript("return [...document.querySelectorAll('.transcript-line')].map((l) => l.textContent)");
const nav = (host) => host.driver.executeScript("return (history.state && history.state.vekNav) || null");
// Clicks the element once it is on the page.
async function click(host, xpath) {
  const [element] = await waitFor(
    async () => {
      const found = await host.driver.findElements(By.xpath(xpath));
      return found.length ? found : null;
    },
    { what: xpath },
  );
  await element.click();
}
const button = (name) => `//button[normalize-space(.)=${JSON.stringify(name)}]`;

describe("meetings in the host", () => {
  let service;
  let host;
  let serverUrl;
  let adaToken;
  before(async () => {
    service = await startStandIn();
    await service.control("POST", "reset");
    serverUrl = await builtServiceUrl();
    await rm(path.join(process.env.XDG_DATA_HOME, env.appId, "session.json"), { force: true });
    await rm(path.join(meetingsDir(), RECORDING), { recursive: true, force: true });
    host = await startHost();
    const { token } = await service.control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1 });
    adaToken = token;
    const load = await host.invoke("plugin:store|load", {
      path: "session.json",
      options: { autoSave: false, defaults: {} },
    });
    await host.invoke("plugin:store|set", { rid: load.value, key: "session_token", value: token });
    await host.invoke("plugin:store|save", { rid: load.value });
    await host.driver.navigate().refresh();
    await signedInAs(host, "Ada Park", "Northwind Studio");
  });
  after(async () => {
    await host?.quit();
    await service?.stop();
  });

  // The uploader runs every 30 seconds; the wake-up that the recorder's stop gives starts a pass now.
  const uploadNow = () => host.invoke("meeting_stop");
  const chunkAnswers = async (chunks = CHUNKS) =>
    (await service.requests()).filter((r) => r.method === "POST" && r.path === chunks).map((r) => r.status);
  // A new recording meeting of Ada's, opened from a fresh list.
  async function openNewMeeting(title) {
    const created = await fetch(`${service.url}/app-api/v1/meetings`, {
      method: "POST",
      headers: { Authorization: `Bearer ${adaToken}`, "Content-Type": "application/json" },
      body: JSON.stringify({ title, started_at: new Date().toISOString() }),
    });
    const { meeting } = await created.json();
    await host.driver.navigate().refresh();
    await signedInAs(host, "Ada Park", "Northwind Studio");
    await click(host, `//nav//button[.//span[normalize-space(.)='Meetings']]`);
    await click(host, `//ul[@aria-label='Meetings']//button[contains(., ${JSON.stringify(title)})]`);
    await waitForText(host, "This meeting is not recording on this computer.");
    return meeting.id;
  }

  test("a recorded meeting is followed live, ended without losing its last minutes, and reviewed", async () => {
    await click(host, `//nav//button[.//span[normalize-space(.)='Meetings']]`);
    await click(host, `//ul[@aria-label='Meetings']//button[contains(., 'Meeting, Today at')]`);
    await waitForText(host, "This meeting is not recording on this computer.");
    await host.driver.executeScript("window.__e2eSamePage = true");

    // Two minutes the service transcribes, and one it refuses: a chunk without a source.
    await recordMinute(serverUrl, 0, "mic");
    await recordMinute(serverUrl, 0, "system");
    await recordMinute(serverUrl, 1, "");
    await uploadNow();
    await waitFor(async () => (await transcriptLines(host)).length === 2, {
      timeout: 20000,
      what: "two transcript lines",
    });
    assert.deepEqual(
      (await transcriptLines(host)).map((l) => l.slice(0, 9)),
      ["Me 0:00Mi", "Them 0:00"],
    );
    await waitForText(host, "This minute could not be read.");
    assert.deepEqual(await chunkAnswers(), [201, 201, 422]);

    // A minute the service cannot take now stays on disk and counts as waiting.
    await service.control("POST", "failures", { method: "POST", path: CHUNKS, status: 500 });
    await recordMinute(serverUrl, 1, "mic");
    await recordMinute(serverUrl, 1, "system");
    await uploadNow();
    await waitForText(host, "1 minute of audio is waiting to upload.");
    await waitForText(host, "Vek's server had a problem. This minute will be sent again.");
    assert.equal((await transcriptLines(host)).length, 3);
    assert.equal(await host.driver.executeScript("return window.__e2eSamePage === true"), true, "no reload");
    await host.screenshot("meeting-live");

    // The last minute lands just before the user ends the meeting: it uploads once the meeting closed.
    await recordMinute(serverUrl, 2, "mic");
    await click(host, button("End meeting"));
    await waitForText(host, "Vek is writing your notes.");
    await waitFor(async () => (await readdir(meetingsDir())).every((n) => n !== RECORDING), {
      timeout: 20000,
      what: "every minute uploaded",
    });
    const log = await service.requests();
    assert.ok(log.some((r) => r.method === "POST" && r.path === `/app-api/v1/meetings/${RECORDING}/finish`));
    assert.deepEqual(
      log.filter((r) => r.method === "POST" && r.path === CHUNKS).map((r) => r.status),
      [201, 201, 422, 500, 201, 201, 201],
      "nothing refused as closed",
    );

    // Vek writes the notes; the view asks again while it does.
    await waitForText(host, "A meeting of 5 transcribed minutes.", 25000);
    await waitForText(host, "Send the notes to everyone who joined");
    await host.screenshot("meeting-finished");
    await click(host, button("Do it"));
    await waitForText(host, "Vek is on it. His answer comes in your Vek DM.", 5000);
  });

  test("a record link from a later start opens the Meetings page; starting shows the host's answer", async () => {
    const link = "vantle://meetings/record";
    await click(host, `//nav//button[.//span[normalize-space(.)='Vek']]`);
    assert.equal((await startDirect([link])).code, 0);
    await waitFor(async () => (await nav(host))?.view?.name === "meetings", { what: "the Meetings page" });
    // This computer does not record: the page says so and nothing waits for a start.
    await waitForText(host, "Recording works in the Vantle app for Mac. Meetings you record there show up here.");
    assert.equal((await pageText(host)).includes("Ready when you are."), false);

    // A recorder that can record: the host's status says so, every other command is the host's own.
    await host.driver.executeScript(`
      const bridge = window.__VANTLE_HOST__;
      const invoke = bridge.invoke;
      bridge.invoke = (command, args, options) => command === "meeting_recorder_status"
        ? Promise.resolve({ supported: true, microphone: "granted", screen: "granted", recording: null })
        : invoke.call(bridge, command, args, options);`);
    await click(host, `//nav//button[.//span[normalize-space(.)='Vek']]`);
    await waitFor(async () => (await nav(host))?.view?.name === "conversation", { what: "the conversation with Vek" });
    assert.equal((await startDirect([link])).code, 0);
    await waitForText(host, "Ready when you are. Press Start recording to record.");
    await waitFor(() => host.driver.executeScript("return document.activeElement?.id === 'meeting-start-button'"), {
      what: "the start button focused",
    });
    await host.screenshot("meetings-ready");

    await host.driver.findElement(By.id("meeting-title")).sendKeys("Standup");
    await click(host, `//button[@id='meeting-start-button']`);
    await waitForText(host, "Recording works in the Mac app for now.");
    const log = await service.requests();
    const created = log.filter((r) => r.method === "POST" && r.path === "/app-api/v1/meetings");
    assert.equal(created.length, 1);
    assert.equal(created[0].body.title, "Standup");
    const deleted = log.filter((r) => r.method === "DELETE" && r.path.startsWith("/app-api/v1/meetings/"));
    assert.deepEqual(
      deleted.map((r) => r.status),
      [204],
      "the meeting the recorder did not start is gone",
    );
    await sleep(200);
    assert.equal((await nav(host))?.view?.name, "meetings");
    await host.screenshot("meetings-start-refused");
  });

  test("a meeting ended on a slow line keeps every minute; those refused once the notes are written are counted", async () => {
    // Each upload is answered after 6 s, as on a slow line; Vek writes the notes at the stand-in's own pace.
    const id = await openNewMeeting("Slow line");
    const chunks = `/app-api/v1/meetings/${id}/chunks`;
    await service.control("POST", "delays", { delay_ms: 6000, method: "POST", path: chunks, count: 4 });
    for (const [sequence, source] of [[0, "mic"], [0, "system"], [1, "mic"], [1, "system"]]) {
      await recordMinute(serverUrl, sequence, source, id);
    }
    await click(host, button("End meeting"));
    await waitForText(host, "Vek is writing your notes.");
    await waitForText(host, "A meeting of 4 transcribed minutes.", 60000);
    assert.deepEqual(await chunkAnswers(chunks), [201, 201, 201, 201]);
    assert.equal((await transcriptLines(host)).length, 4);

    // Minutes that turn up once the notes are written are refused and dropped, and the notes say how many.
    await recordMinute(serverUrl, 2, "mic", id);
    await recordMinute(serverUrl, 2, "system", id);
    await uploadNow();
    await waitForText(host, "This meeting has ended, so 2 minutes were not added.");
    assert.deepEqual(await chunkAnswers(chunks), [201, 201, 201, 201, 409, 409]);
    await host.screenshot("meeting-minute-refused");
  });

  test("a minute the service could not take after the end goes up at the next pass and is kept", async () => {
    const id = await openNewMeeting("Server hiccup");
    const chunks = `/app-api/v1/meetings/${id}/chunks`;
    await service.control("POST", "failures", { method: "POST", path: chunks, status: 500, count: 1 });
    await recordMinute(serverUrl, 0, "mic", id);
    await recordMinute(serverUrl, 0, "system", id);
    await click(host, button("End meeting"));
    await waitForText(host, "Vek is writing your notes.");
    // The uploader's own timer sends it again, as it would for anyone.
    await waitFor(async () => (await chunkAnswers(chunks)).length === 3, { timeout: 60000, what: "the minute sent again" });
    assert.deepEqual(await chunkAnswers(chunks), [500, 201, 201]);
    await waitForText(host, "A meeting of 2 transcribed minutes.", 60000);
    assert.equal((await transcriptLines(host)).length, 2);
  });

  test("one user's waiting audio stays on disk for the next user, and goes up when its own user returns", async () => {
    await reloadWithSession(host, adaToken);
    await signedInAs(host, "Ada Park", "Northwind Studio");
    const id = await openNewMeeting("Before the switch");
    const chunks = `/app-api/v1/meetings/${id}/chunks`;
    const firstToken = adaToken;
    const sentWith = async () =>
      (await service.requests()).filter((r) => r.method === "POST" && r.path === chunks).map((r) => [r.status, r.authorization]);
    // Ada's minute cannot go up now: it waits on disk, however often her passes try.
    await service.control("POST", "failures", { method: "POST", path: chunks, status: 500, count: 1000 });
    await recordMinute(serverUrl, 0, "mic", id);
    await uploadNow();
    await waitForText(host, "1 minute of audio is waiting to upload.");

    await click(host, "//button[contains(@class, 'user-btn')]");
    await click(host, `//*[@role='menuitem'][normalize-space(.)='Sign out']`);
    await waitFor(async () => (await pageText(host)).includes("Work email"), { what: "the sign-in screen" });
    const ben = await service.control("POST", "sessions", { email: "ben@northwind.example" });
    await reloadWithSession(host, ben.token);
    await signedInAs(host, "Ben Ortiz", "Northwind Studio");
    await host.record("meeting-pending");
    await uploadNow();
    await waitFor(async () => (await host.events("meeting-pending")).length > 0, { what: "Ben's upload pass" });
    assert.deepEqual((await host.events("meeting-pending")).at(-1).payload, { [id]: 1 });
    const tried = await sentWith();
    assert.ok(tried.length > 0);
    assert.deepEqual(tried, tried.map(() => [500, `Bearer ${firstToken}`]), "nothing of Ada's with Ben's token");
    assert.ok((await readdir(path.join(meetingsDir(), id))).includes("0-mic.m4a"), "Ada's minute is kept");
    await service.control("DELETE", "failures");

    adaToken = (await service.control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1 })).token;
    await reloadWithSession(host, adaToken);
    await signedInAs(host, "Ada Park", "Northwind Studio");
    await waitFor(async () => (await readdir(meetingsDir())).every((n) => n !== id), { what: "Ada's minute uploaded" });
    assert.deepEqual(await sentWith(), [...tried, [201, `Bearer ${adaToken}`]]);
  });
});
