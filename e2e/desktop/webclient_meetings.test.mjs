// Meetings in the real host against the stand-in: chunk files put into the private meetings folder as a
// recorder would are uploaded, and the open meeting shows the segments, the refused minute's notice and
// the minutes still waiting without a reload; "End meeting" uploads the minutes still on disk before it
// closes the meeting, even on a slow line, behind another meeting's backlog, or when the person signs out
// at once or quits and starts again; a minute the service could not take goes up at the next pass, and
// those refused after the notes are counted on the notes; the finished meeting shows its notes and takes
// a decision; a record link from a later start opens the Meetings page, and starting a recording shows the
// host's answer; one user's waiting audio never goes with the next user's token and goes up when its own
// user signs in again, audio nobody owns goes up with its owner whoever signed out before, and audio the
// service refused to a user is not tried again and can be discarded; notes typed on a slow line reach the
// service whole when the person leaves and signs out, and a save that hangs stops nothing.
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
// the audio before its sidecar, so the uploader never sees half a chunk. The uploader removes a meeting's
// folder with its last minute, so a folder made for this one can be gone before its first file is in:
// the recorder makes it again.
async function recordMinute(serverUrl, sequence, source, meetingId = RECORDING) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await writeMinute(serverUrl, sequence, source, meetingId);
    } catch (error) {
      if (error.code !== "ENOENT" || attempt === 5) throw error;
    }
  }
}

async function writeMinute(serverUrl, sequence, source, meetingId) {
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
    const id = await createMeeting(title);
    await openMeeting(title);
    return id;
  }
  // A meeting of Ada's made on the service, and opened from a fresh list by its title.
  async function createMeeting(title) {
    const created = await fetch(`${service.url}/app-api/v1/meetings`, {
      method: "POST",
      headers: { Authorization: `Bearer ${adaToken}`, "Content-Type": "application/json" },
      body: JSON.stringify({ title, started_at: new Date().toISOString() }),
    });
    return (await created.json()).meeting.id;
  }
  async function openMeeting(title) {
    await host.driver.navigate().refresh();
    await signedInAs(host, "Ada Park", "Northwind Studio");
    await click(host, `//nav//button[.//span[normalize-space(.)='Meetings']]`);
    await click(host, `//ul[@aria-label='Meetings']//button[contains(., ${JSON.stringify(title)})]`);
    await waitForText(host, "This meeting is not recording on this computer.");
  }
  // The meeting as the service has it, once its status is `status` when one is given.
  async function meetingOnService(id, status) {
    let meeting = null;
    await waitFor(async () => {
      const answer = await fetch(`${service.url}/app-api/v1/meetings/${id}`, { headers: { Authorization: `Bearer ${adaToken}` } });
      meeting = (await answer.json()).meeting;
      return !status || meeting.status === status;
    }, { timeout: 30000, what: `meeting ${id} ${status ?? ""}` });
    return meeting;
  }
  // Each upload of `chunks` answered after the next of `delays` (ms), as on a slow line.
  async function slowLine(chunks, delays) {
    for (const delay of delays) await service.control("POST", "delays", { delay_ms: delay, method: "POST", path: chunks });
  }
  async function signOutInTheMenu(timeout = 10000) {
    await click(host, "//button[contains(@class, 'user-btn')]");
    await click(host, `//*[@role='menuitem'][normalize-space(.)='Sign out']`);
    await waitFor(async () => (await pageText(host)).includes("Work email"), { timeout, what: "the sign-in screen" });
  }
  async function signInAsAda() {
    adaToken = (await service.control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1 })).token;
    await reloadWithSession(host, adaToken);
    await signedInAs(host, "Ada Park", "Northwind Studio");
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
    // Ada's first minute goes up, so the meeting is hers; her next one cannot go up now: it waits on disk,
    // however often her passes try.
    await recordMinute(serverUrl, 0, "mic", id);
    await uploadNow();
    await waitFor(async () => (await sentWith()).length === 1, { what: "Ada's first minute" });
    await service.control("POST", "failures", { method: "POST", path: chunks, status: 500, count: 1000 });
    await recordMinute(serverUrl, 1, "mic", id);
    await uploadNow();
    await waitForText(host, "1 minute of audio is waiting to upload.");

    await signOutInTheMenu();
    const ben = await service.control("POST", "sessions", { email: "ben@northwind.example" });
    await reloadWithSession(host, ben.token);
    await signedInAs(host, "Ben Ortiz", "Northwind Studio");
    await host.record("meeting-pending");
    await uploadNow();
    await waitFor(async () => (await host.events("meeting-pending")).length > 0, { what: "Ben's upload pass" });
    assert.deepEqual((await host.events("meeting-pending")).at(-1).payload, { [id]: 1 });
    const tried = await sentWith();
    assert.ok(tried.length > 1);
    assert.deepEqual(tried, tried.map((_, i) => [i === 0 ? 201 : 500, `Bearer ${firstToken}`]), "nothing of Ada's with Ben's token");
    assert.ok((await readdir(path.join(meetingsDir(), id))).includes("1-mic.m4a"), "Ada's minute is kept");
    await service.control("DELETE", "failures");

    await signInAsAda();
    await waitFor(async () => (await readdir(meetingsDir())).every((n) => n !== id), { what: "Ada's minute uploaded" });
    assert.deepEqual(await sentWith(), [...tried, [201, `Bearer ${adaToken}`]]);
  });

  test("audio nobody owns goes up with its owner whoever signed out before; a user it was refused to is not asked again, and may discard it", async () => {
    const adaMeeting = await createMeeting("Ada's, before Ben");
    // No meeting of anyone's on the service: refused to every user.
    const gone = "0000dead-0000-4000-8000-00000000beef";
    const sent = async (meetingId) =>
      (await service.requests())
        .filter((r) => r.method === "POST" && r.path === `/app-api/v1/meetings/${meetingId}/chunks`)
        .map((r) => [r.status, r.authorization]);

    // Ada signs out first: until Ben's page hands the uploader his session, a pass would send with hers.
    await signOutInTheMenu();
    const ben = await service.control("POST", "sessions", { email: "ben@northwind.example" });
    await reloadWithSession(host, ben.token);
    await signedInAs(host, "Ben Ortiz", "Northwind Studio");
    // Minutes turn up that nothing on disk names an owner for; Ben's pass tries them, and the service does
    // not know either meeting for him.
    await recordMinute(serverUrl, 0, "mic", adaMeeting);
    await recordMinute(serverUrl, 0, "mic", gone);
    await uploadNow();
    await waitFor(async () => (await sent(gone)).length === 1 && (await sent(adaMeeting)).length === 1, {
      what: "Ben's tries",
    });
    assert.deepEqual(await sent(adaMeeting), [[404, `Bearer ${ben.token}`]]);

    // Not asked again, not even after a restart.
    await host.quit();
    host = await startHost();
    await signedInAs(host, "Ben Ortiz", "Northwind Studio");
    await host.record("meeting-pending");
    await uploadNow();
    await waitFor(async () => (await host.events("meeting-pending")).length > 0, { what: "Ben's pass after the restart" });
    assert.deepEqual([...(await sent(adaMeeting)), ...(await sent(gone))], [[404, `Bearer ${ben.token}`], [404, `Bearer ${ben.token}`]]);
    await click(host, `//nav//button[.//span[normalize-space(.)='Meetings']]`);
    await waitForText(host, "2 minutes of audio on this computer belong to no meeting of yours, so they were not sent.");
    await host.screenshot("meetings-unsendable-audio");

    // Ben's sign-out claims nothing: Ada's minute goes up at her sign-in; the other one is refused to her too.
    await signOutInTheMenu();
    await signInAsAda();
    await waitFor(async () => (await sent(adaMeeting)).length === 2, { what: "Ada's minute sent" });
    assert.deepEqual((await sent(adaMeeting))[1], [201, `Bearer ${adaToken}`]);
    await waitFor(async () => (await sent(gone)).length === 2, { what: "Ada's try of the other minute" });
    await click(host, `//nav//button[.//span[normalize-space(.)='Meetings']]`);
    await waitForText(host, "1 minute of audio on this computer belongs to no meeting of yours, so it was not sent.");
    await click(host, button("Discard"));
    await click(host, button("Discard for good"));
    await waitFor(async () => !(await pageText(host)).includes("of audio on this computer"), { what: "the notice gone" });
    assert.deepEqual(await readdir(meetingsDir()).then((names) => names.filter((n) => n === gone || n === adaMeeting)), []);
  });

  test("End meeting and then Sign out at once on a slow line keeps every minute", async () => {
    const id = await openNewMeeting("Signed out after the end");
    const chunks = `/app-api/v1/meetings/${id}/chunks`;
    await slowLine(chunks, [6000, 8000, 7000, 6500, 7500]);
    for (let sequence = 0; sequence < 5; sequence += 1) await recordMinute(serverUrl, sequence, "mic", id);
    await click(host, button("End meeting"));
    await waitForText(host, "Sending the last minutes of audio. The meeting ends once they are up.");
    await host.screenshot("meeting-ending");
    await signOutInTheMenu(60000);

    const log = await service.requests();
    const at = (match) => log.findIndex(match);
    assert.deepEqual(log.filter((r) => r.method === "POST" && r.path === chunks).map((r) => r.status), [201, 201, 201, 201, 201]);
    const finish = at((r) => r.method === "POST" && r.path === `/app-api/v1/meetings/${id}/finish`);
    const lastChunk = log.findLastIndex((r) => r.method === "POST" && r.path === chunks);
    const signedOut = log.findLastIndex((r) => r.method === "DELETE" && r.path === "/app-api/v1/session");
    assert.ok(lastChunk < finish && finish < signedOut, "the minutes, then the end, then the sign-out");
    assert.equal((await readdir(meetingsDir())).includes(id), false);
    await signInAsAda();
    assert.equal((await meetingOnService(id, "ready")).summary, "A meeting of 5 transcribed minutes.");
  });

  test("End meeting while another meeting's backlog goes up keeps the ended meeting's minutes", async () => {
    // The pass takes meetings in id order: the backlog is the meeting whose id comes first.
    const pair = [];
    for (const title of ["Pair A", "Pair B"]) pair.push({ title, id: await createMeeting(title) });
    pair.sort((a, b) => (a.id < b.id ? -1 : 1));
    const [backlog, ended] = pair.map((meeting) => meeting.id);
    await openMeeting(pair[1].title);
    const backlogChunks = `/app-api/v1/meetings/${backlog}/chunks`;
    const endedChunks = `/app-api/v1/meetings/${ended}/chunks`;
    await slowLine(backlogChunks, [6000, 8000, 7000, 6500, 7500, 6000, 8000, 7000]);
    await slowLine(endedChunks, [6000, 7000, 8000]);
    for (let sequence = 0; sequence < 8; sequence += 1) await recordMinute(serverUrl, sequence, "mic", backlog);
    await uploadNow();
    await waitFor(async () => (await service.control("GET", "delays")).filter((r) => r.path === backlogChunks).length === 7, {
      what: "the backlog's first minute on its way",
    });
    for (let sequence = 0; sequence < 3; sequence += 1) await recordMinute(serverUrl, sequence, "mic", ended);
    await click(host, button("End meeting"));
    await waitForText(host, "Vek is writing your notes.", 60000);
    await waitForText(host, "A meeting of 3 transcribed minutes.", 30000);
    assert.deepEqual(await chunkAnswers(endedChunks), [201, 201, 201]);
    // The backlog goes on after the ended meeting.
    await service.control("DELETE", "delays");
    await waitFor(async () => (await readdir(meetingsDir())).every((n) => n !== backlog), { timeout: 60000, what: "the backlog uploaded" });
    assert.deepEqual(await chunkAnswers(backlogChunks), Array(8).fill(201));
  });

  test("quitting while End meeting sends the last minutes, and starting again, keeps every minute", async () => {
    const id = await openNewMeeting("Quit after the end");
    const chunks = `/app-api/v1/meetings/${id}/chunks`;
    await slowLine(chunks, [6000, 7000, 8000]);
    for (let sequence = 0; sequence < 3; sequence += 1) await recordMinute(serverUrl, sequence, "mic", id);
    await click(host, button("End meeting"));
    await waitFor(async () => (await service.control("GET", "delays")).filter((r) => r.path === chunks).length === 2, {
      what: "the first minute on its way",
    });
    await host.quit();
    // Started again later than Vek waits for a minute that got no answer before he writes the notes of a
    // meeting that ended.
    await sleep(50000);
    await service.control("DELETE", "delays");
    host = await startHost();
    await signedInAs(host, "Ada Park", "Northwind Studio");
    await waitFor(async () => (await readdir(meetingsDir())).every((n) => n !== id), { timeout: 30000, what: "every minute uploaded" });
    assert.ok((await chunkAnswers(chunks)).every((status) => status === 201), "no minute refused");

    // The meeting did not end without them: it ends now, with all of them.
    await openMeeting("Quit after the end");
    await click(host, button("End meeting"));
    await waitForText(host, "A meeting of 3 transcribed minutes.", 30000);
  });

  test("notes typed on a slow line, left and signed out from, reach the service whole", async () => {
    const id = await openNewMeeting("Notes on a slow line");
    await service.control("POST", "delays", { delay_ms: 6000, method: "PATCH", path: `/app-api/v1/meetings/${id}`, count: 1 });
    const notes = await host.driver.findElement(By.id("meeting-notes"));
    await notes.sendKeys("Budget");
    await sleep(1500);  // its save is on its way
    await notes.sendKeys(", and hiring");
    await click(host, "//button[@aria-label='Back to meetings']");
    await waitFor(async () => (await nav(host))?.view?.name === "meetings", { what: "the Meetings page" });
    await signOutInTheMenu(30000);

    const log = await service.requests();
    const patches = log.filter((r) => r.method === "PATCH" && r.path === `/app-api/v1/meetings/${id}`);
    assert.deepEqual(patches.map((r) => [r.status, r.body]), [
      [200, { user_notes: "Budget" }],
      [200, { user_notes: "Budget, and hiring" }],
    ]);
    await signInAsAda();
    assert.equal((await meetingOnService(id)).user_notes, "Budget, and hiring");
  });

  test("a notes save that hangs stops neither later saves nor End meeting", async () => {
    const id = await openNewMeeting("A save that hangs");
    const meetingPath = `/app-api/v1/meetings/${id}`;
    await service.control("POST", "holds", { method: "PATCH", path: meetingPath, count: 1 });
    const notes = await host.driver.findElement(By.id("meeting-notes"));
    await notes.sendKeys("Budget");
    await waitFor(async () => (await service.control("GET", "holds")).waiting?.length === 1, { what: "the first save held" });
    await notes.sendKeys(", and hiring");
    await waitFor(async () => (await host.driver.findElement(By.css(".save-state")).getText()) === "Saved", {
      timeout: 30000,
      what: "the next save taken",
    });
    await click(host, button("End meeting"));
    await waitForText(host, "Vek is writing your notes.", 30000);

    // The hung save lands at last, after the newer one: the newer text goes again and is what stays.
    await service.control("POST", "holds/release");
    await waitFor(async () => (await meetingOnService(id)).user_notes === "Budget, and hiring" &&
      (await service.requests()).filter((r) => r.method === "PATCH" && r.path === meetingPath).length === 3, {
      what: "the latest notes sent again",
    });
  });
});
