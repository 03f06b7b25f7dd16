// Window "main" under a window manager (openbox): painted in the page's colour before the page draws, and
// moved from a drag region only while the press that asked for it is held.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { sleep, startHost, startWindowManager, stopWindowManager, waitFor, windowsNamed, xprop } from "./harness.mjs";

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const xdotool = (...args) => run("xdotool", args.map(String));

// Watches a point of window "main" from before the host starts: answers a promise of the colours seen there.
async function watchWindowPoint(x, y, seconds) {
  // Debian's python3, which has GTK's bindings (not another python3 earlier on PATH).
  const watcher = spawn("/usr/bin/python3", [path.join(here, "screen_colours.py"), "Vantle", x, y, seconds],
    { stdio: ["ignore", "pipe", "inherit"] });
  let output = "";
  watcher.stdout.on("data", (d) => (output += d));
  await waitFor(() => output.startsWith("ready"), { what: "the screen watcher" });
  return new Promise((resolve, reject) => {
    watcher.on("exit", (code) => {
      const last = output.trim().split("\n").pop();
      code === 0 ? resolve(JSON.parse(last)) : reject(new Error(`the screen watcher ended with ${code}`));
    });
  });
}

async function mainWindow() {
  const [window] = await waitFor(async () => {
    const found = (await windowsNamed("Vantle")).filter((w) => w.width >= 380);
    return found.length ? found : null;
  }, { what: "window main" });
  return window.id;
}

async function origin(id) {
  const { stdout } = await run("xwininfo", ["-id", id]);
  return { x: +stdout.match(/Absolute upper-left X:\s+(-?\d+)/)[1], y: +stdout.match(/Absolute upper-left Y:\s+(-?\d+)/)[1] };
}

const maximized = async (id) => /_NET_WM_STATE_MAXIMIZED_VERT/.test(await xprop(["-id", id, "_NET_WM_STATE"]));

describe("window main under a window manager", () => {
  let host, windowManager, firstColours, id;
  before(async () => {
    windowManager = await startWindowManager();
    const colours = watchWindowPoint(3, 3, 1.5);
    host = await startHost();
    firstColours = await colours;
    id = await mainWindow();
    // A drag region across the top of the page, above whatever the page shows there.
    await host.page(`
      const region = document.createElement("div");
      region.id = "e2e-drag-region";
      region.setAttribute("data-drag-region", "");
      region.style.cssText = "position:fixed;left:0;top:0;width:100%;height:120px;z-index:2147483647";
      document.body.append(region);
      done(true);`);
  });
  after(async () => {
    await host?.quit();
    await stopWindowManager(windowManager);
  });

  test("shows the page's background colour from the moment it appears, never the theme's", () => {
    assert.ok(firstColours.length > 0, "the window was watched");
    assert.deepEqual([...new Set(firstColours)], ["#FFF8F0"]);
  });

  test("a quick click on a drag region leaves the window where it is", async () => {
    const start = await origin(id);
    await xdotool("mousemove", start.x + 400, start.y + 60);
    await xdotool("click", 1);  // pressed and released at once, as a touchpad's tap does
    await sleep(500);  // the page's drag request has come by now, after the release
    await xdotool("mousemove_relative", "--", 250, 150);
    await sleep(500);
    assert.deepEqual(await origin(id), start, "the window followed the pointer after the click");
  });

  test("a fast double click on a drag region toggles maximize", async () => {
    const start = await origin(id);
    await xdotool("mousemove", start.x + 400, start.y + 60);
    await xdotool("click", "--repeat", 2, "--delay", 60, 1);
    await waitFor(() => maximized(id), { what: "the window to be maximized" });
    const back = await host.invoke("plugin:window|internal_toggle_maximize", { label: "main" });
    assert.equal(back.ok, true, back.error);
    await waitFor(async () => !(await maximized(id)), { what: "the window to be restored" });
  });

  test("a press held on a drag region moves the window with the pointer", async () => {
    const start = await origin(id);
    await xdotool("mousemove", start.x + 400, start.y + 60);
    // The drag follows the pointer only once the host has begun it: moves made before that are lost.
    await host.page(`
      const bridge = window.__VANTLE_HOST__, invoke = bridge.invoke;
      window.__e2eDragBegun = false;
      bridge.invoke = (command, args) => {
        const answer = invoke.call(bridge, command, args);
        if (command === "plugin:window|start_dragging") answer.finally(() => (window.__e2eDragBegun = true));
        return answer;
      };
      done(true);`);
    await xdotool("mousedown", 1);
    await waitFor(() => host.driver.executeScript("return window.__e2eDragBegun"), { what: "the host to begin the drag" });
    await sleep(100);  // for the window manager to take the pointer
    for (let step = 1; step <= 5; step += 1) {
      await xdotool("mousemove_relative", "--", 30, 20);
      await sleep(50);
    }
    await xdotool("mouseup", 1);
    const moved = await waitFor(async () => {
      const now = await origin(id);
      return now.x !== start.x || now.y !== start.y ? now : null;
    }, { what: "the window to move" });
    assert.deepEqual({ x: moved.x - start.x, y: moved.y - start.y }, { x: 150, y: 100 });
  });
});
