// A file of Vek's answer downloaded by a click in the real host: it lands in the Downloads folder of the
// run's home under its cleaned name, a second download of it takes the next free name, and the toast's
// "Show in folder" asks the desktop's file manager (a mock on the private bus) to show it.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { readFile, rm } from "node:fs/promises";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { By } from "selenium-webdriver";

import { busNameOwned, env, restoreSignedIn, startHost, startStandIn, waitFor } from "./harness.mjs";

const run = promisify(execFile);
const VEK_DM = 101;
const FILE_MANAGER = "org.freedesktop.FileManager1";
const downloadsDir = () => path.join(env.runDir, "home", "Downloads");

// A file manager on the session bus that logs each call of ShowItems.
async function startFileManager(log) {
  const child = spawn("/usr/bin/python3", ["-m", "dbusmock", "-l", log, FILE_MANAGER,
    "/org/freedesktop/FileManager1", FILE_MANAGER], { stdio: "ignore" });
  await waitFor(() => busNameOwned(FILE_MANAGER), { what: "the file manager on the bus" });
  await run("gdbus", ["call", "--session", "--dest", FILE_MANAGER, "--object-path", "/org/freedesktop/FileManager1",
    "--method", "org.freedesktop.DBus.Mock.AddMethod", FILE_MANAGER, "ShowItems", "ass", "", ""]);
  return {
    calls: async () => (await readFile(log, "utf8").catch(() => "")).split("\n").filter((l) => / ShowItems /.test(l)),
    stop: () => new Promise((resolve) => {
      child.once("exit", resolve);
      child.kill("SIGTERM");
    }),
  };
}

describe("downloading an answer's file in the host", () => {
  // A path separator and reserved characters, which the saver cleans; bytes beyond ASCII.
  const wanted = "drafts/Q3: plan?.txt";
  const text = "Plan für Q3 ✓\nship the launch\n";
  let service;
  let host;
  let fileManager;
  before(async () => {
    assert.equal(process.env.HOME, path.join(env.runDir, "home"), "the run's own home");
    fileManager = await startFileManager(path.join(env.runDir, "file-manager.log"));
    service = await startStandIn();
    await service.control("POST", "reset");
    const artifact = await service.control("POST", "artifacts", { filename: wanted, mime: "text/plain", text });
    await service.control("POST", "messages", {
      conversation_id: VEK_DM, kind: "answer", body: "The plan for the quarter is attached.",
      payload: { artifacts: [{ id: artifact.id, filename: wanted, mime: "text/plain", bytes: artifact.bytes }],
        receipt: "", free_rerun: "" },
    });
    await rm(path.join(process.env.XDG_DATA_HOME, env.appId, "session.json"), { force: true });
    host = await startHost();
    await restoreSignedIn(host, service);
  });
  after(async () => {
    await host?.quit();
    await service?.stop();
    await fileManager?.stop();
  });

  const toastTexts = () => host.driver.executeScript(
    "return [...document.querySelectorAll('.toasts .toast-text')].map((t) => t.textContent)");
  async function download(expectedName) {
    const tile = await waitFor(async () => (await host.driver.findElements(By.css(
      `section[aria-label="Conversation with Vek"] button.file-tile[aria-label^="Download ${wanted},"]`)))[0],
    { what: "the answer's file tile" });
    await waitFor(async () => (await tile.getAttribute("aria-busy")) === null, { what: "the tile at rest" });
    await tile.click();
    await waitFor(async () => (await toastTexts()).includes(`Saved ${expectedName} to Downloads`),
      { what: `the toast of ${expectedName}` });
    return path.join(downloadsDir(), expectedName);
  }

  test("saved under the cleaned name, then the next free one, and revealed by the file manager", async () => {
    for (const name of ["Q3_ plan_.txt", "Q3_ plan_ 2.txt"]) {
      assert.equal(existsSync(path.join(downloadsDir(), name)), false, `${name} before the test`);
    }
    const first = await download("Q3_ plan_.txt");
    assert.equal(await readFile(first, "utf8"), text);
    const second = await download("Q3_ plan_ 2.txt");
    assert.equal(await readFile(second, "utf8"), text);
    await host.screenshot("download-toasts");

    const toast = await host.driver.findElement(By.xpath(
      `//div[contains(@class,"toast ")][.//span[@class="toast-text" and .="Saved Q3_ plan_ 2.txt to Downloads"]]`));
    const action = await toast.findElement(By.css("button.toast-action"));
    assert.equal(await action.getText(), "Show in folder");
    await action.click();
    const calls = await waitFor(async () => {
      const now = await fileManager.calls();
      return now.length ? now : null;
    }, { what: "ShowItems on the bus" });
    assert.equal(calls.length, 1, calls.join("\n"));
    assert.ok(calls[0].includes(pathToFileURL(second).href), calls[0]);
    assert.deepEqual(await toastTexts(), ["Saved Q3_ plan_.txt to Downloads"], "the acted-on toast is gone");
  });
});
