// The workspace window inside the real host: the launcher badge follows the approvals waiting, a new
// approval raises one notification whose click brings the window forward on it, a decision on the
// Approvals page takes the badge down, and a mention of the user raises a notification while the window
// is in the background.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { readFile, rm } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { By } from "selenium-webdriver";

import {
  env, restoreSignedIn, sleep, startHost, startStandIn, waitFor, watchBadgeSignals, windowsNamed,
} from "./harness.mjs";

const run = promisify(execFile);
const storeFile = () => path.join(process.env.XDG_DATA_HOME, env.appId, "session.json");
const GENERAL = 102;
const BEN = 12;

// A window manager, so the window can be sent to the background and brought forward.
let windowManager;
async function startWindowManager() {
  windowManager = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  await waitFor(async () => /window id #/.test((await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])).stdout),
    { what: "the window manager" });
}
async function stopWindowManager() {
  if (!windowManager) return;
  windowManager.kill("SIGTERM");
  await new Promise((resolve) => windowManager.once("exit", resolve));
}

// Every launcher-entry Update signal on the bus, as dbus-monitor prints it.
const notifyCalls = async () =>
  (await readFile(env.notificationLog, "utf8")).split("\n").filter((line) => / Notify /.test(line));

// What the notification server sends when the user clicks notification `id`.
const clickNotification = (id) =>
  run("gdbus", ["call", "--session", "--dest", "org.freedesktop.Notifications",
    "--object-path", "/org/freedesktop/Notifications", "--method", "org.freedesktop.DBus.Mock.EmitSignal",
    "org.freedesktop.Notifications", "ActionInvoked", "us", `[<uint32 ${id}>, <'default'>]`]);

describe("the workspace window in the host", () => {
  let service;
  let host;
  let badge;
  let windowId;
  before(async () => {
    await startWindowManager();
    service = await startStandIn();
    await service.control("POST", "reset");
    await rm(storeFile(), { force: true });
    badge = await watchBadgeSignals();
    host = await startHost();
    await restoreSignedIn(host, service);
    [{ id: windowId }] = await windowsNamed("Vantle");
  });
  after(async () => {
    badge?.stop();
    await host?.quit();
    await service?.stop();
    await stopWindowManager();
  });

  const pageFocused = () => host.driver.executeScript("return document.hasFocus()");
  const nav = () => host.driver.executeScript("return (history.state && history.state.vekNav) || null");
  async function toBackground() {
    await run("xdotool", ["windowminimize", windowId]);
    await waitFor(async () => !(await pageFocused()), { what: "the window in the background" });
  }
  // The socket follows the conversation, so what the stand-in says there reaches the page.
  const subscribed = (id) => waitFor(async () => (await service.control("GET", "cable")).connections.some((c) =>
    c.subscriptions.some((s) => JSON.parse(s).conversation_id === String(id))), { what: `the subscription of ${id}` });

  test("the badge shows the approvals waiting; a new one raises one notification whose click opens it", async () => {
    await waitFor(() => badge.counts().at(-1) === 1, { what: "the badge at the one demo approval" });
    await subscribed(GENERAL);
    await toBackground();
    const before = (await notifyCalls()).length;

    const { pending_action_id: id } = await service.control("POST", "approvals", {
      conversation_id: GENERAL, headline: "Send the **launch recap** to the team",
    });
    await waitFor(() => badge.counts().at(-1) === 2, { what: "the badge at 2" });
    const shown = await waitFor(async () => {
      const calls = await notifyCalls();
      return calls.length > before ? calls : null;
    }, { what: "the approval's notification" });
    await sleep(500);
    assert.equal((await notifyCalls()).length, before + 1, "exactly one notification");
    assert.match(shown.at(-1), /Needs your go-ahead/);
    assert.match(shown.at(-1), /#general: Send the launch recap to the team/);

    // The server numbers its notifications from 1 in the order they came.
    await clickNotification(shown.length);
    await waitFor(pageFocused, { what: "the window brought forward" });
    await waitFor(async () => {
      const state = await nav();
      return state?.view?.name === "conversation" && state.view.id === GENERAL && state.thread === null;
    }, { what: "the approval's conversation open" });

    // Decided elsewhere: it leaves the list and the badge.
    await service.control("POST", `approvals/${id}/resolve`, {});
    await waitFor(() => badge.counts().at(-1) === 1, { what: "the badge back at 1" });
  });

  test("a message mentioning the user in the background raises a notification", async () => {
    await subscribed(GENERAL);
    await toBackground();
    const before = (await notifyCalls()).length;
    await service.control("POST", "messages", {
      conversation_id: GENERAL, author_id: BEN, body: "@Ada can you look at the **launch** notes?",
    });
    const calls = await waitFor(async () => {
      const now = await notifyCalls();
      return now.length > before ? now : null;
    }, { what: "the mention's notification" });
    assert.match(calls.at(-1), /Ben Ortiz in #general/);
    assert.match(calls.at(-1), /@Ada can you look at the launch notes\?/);
  });

  test("a decision on the Approvals page takes the badge down", async () => {
    await waitFor(() => badge.counts().at(-1) === 1, { what: "the badge at the one demo approval" });
    await run("xdotool", ["windowactivate", windowId]);
    await waitFor(pageFocused, { what: "the window in front" });
    const button = (xpath) => host.driver.findElement(By.xpath(xpath));
    await button("//nav//button[contains(., 'Needs your go-ahead')]").click();
    const approve = "//section[@aria-labelledby='approvals-title']//li[contains(., 'Send Launch recap')]//button[.='Approve']";
    await waitFor(async () => (await host.driver.findElements(By.xpath(approve))).length === 1, { what: "the approval's row" });
    await button(approve).click();
    await waitFor(() => badge.counts().at(-1) === 0, { what: "the badge removed" });
    await waitFor(async () => (await host.driver.findElements(By.xpath(
      "//section[@aria-labelledby='approvals-title']//p[.='Nothing is waiting on you.']"))).length === 1,
    { what: "the empty list" });
  });
});
