// Drives the real desktop host through WebKitWebDriver. e2e/run-desktop.sh provides the display, the
// private D-Bus session and the driver, and exports the values read below.
import { execFile, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chmod, readFile, writeFile, mkdir } from "node:fs/promises";
import net from "node:net";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { promisify } from "node:util";

import { WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

const run = promisify(execFile);

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through e2e/run-desktop.sh`);
  return value;
}

export const env = {
  get host() { return required("VANTLE_HOST"); },
  get driverUrl() { return required("VANTLE_WEBDRIVER_URL"); },
  get appId() { return required("VANTLE_APP_ID"); },
  get runDir() { return required("VANTLE_E2E_RUN"); },
  get notificationLog() { return required("VANTLE_NOTIFICATION_LOG"); },
};

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The waits below are written for an idle machine; CI may run them on two busy processors, where the web
// view takes several times as long, so each gives up only after this many times its time.
export const PATIENCE = 4;

// Polls `check` until it returns a truthy value (which it answers) or the time is up.
export async function waitFor(check, { timeout = 10000, interval = 100, what = "condition" } = {}) {
  const end = Date.now() + timeout * PATIENCE;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(interval);
  }
}

// Whether a process owns `name` on the session bus.
export async function busNameOwned(name) {
  const { stdout } = await run("dbus-send", [
    "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
    "org.freedesktop.DBus.NameHasOwner", `string:${name}`,
  ]);
  return /boolean true/.test(stdout);
}

// Watches the launcher badge's Update signals on the session bus. Resolves once dbus-monitor's rule is in
// place, which a probe signal of its own, sent until it shows, proves; the probes are left out of what it
// reports. `updates()` answers each signal's text, `counts()` its count (a removal counts as 0).
export async function watchBadgeSignals() {
  const monitor = spawn("dbus-monitor", ["--session",
    "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"]);
  let seen = "";
  monitor.stdout.on("data", (d) => (seen += d));
  const signals = () => seen.split(/^signal /m).slice(1);
  const probe = () => run("dbus-send", ["--session", "--type=signal", "/e2e/probe",
    "com.canonical.Unity.LauncherEntry.Update", "string:probe"]);
  try {
    await waitFor(async () => {
      await probe();
      return signals().some((text) => text.includes("path=/e2e/probe"));
    }, { what: "dbus-monitor to see its probe", interval: 200 });
  } catch (error) {
    monitor.kill();
    throw error;
  }
  // Its own bus name comes first; then the badge's updates and the probes. dbus-monitor writes a signal's
  // lines as they come, so an update is read only once whole: once the closing bracket of its dictionary came.
  const whole = (text) => /^ {3}\]$/m.test(text);
  const updates = () =>
    signals().filter((text) => /member=Update\n/.test(text) && !text.includes("path=/e2e/probe") && whole(text));
  return {
    updates,
    counts: () => updates().map((update) =>
      /"count-visible"\s+variant\s+boolean true/.test(update) ? Number(update.match(/"count"\s+variant\s+int64 (\d+)/)[1]) : 0),
    stop: () => monitor.kill(),
  };
}

// Whether the application's name is owned (a running first instance).
export const hostRunning = () => busNameOwned(env.appId);

// The process that owns the application's name on the session bus.
export async function hostPid() {
  const { stdout } = await run("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus",
    "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID", `string:${env.appId}`]);
  return Number(stdout.match(/uint32 (\d+)/)[1]);
}

// Starts the host under WebDriver control and waits until the page of window "main" is live. `binary` may
// name a script that execs the host in another environment.
export async function startHost({ args = [], binary = env.host } = {}) {
  await waitFor(async () => !(await hostRunning()), { what: "the previous host to end" });
  const capabilities = {
    "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
  };
  const driver = await WebDriver.createSession(new Executor(new HttpClient(env.driverUrl)), capabilities);
  return pageReady(new HostSession(driver));
}

async function pageReady(session) {
  await waitFor(
    () => session.driver.executeScript("return document.readyState === 'complete' && !!window.__VANTLE_HOST__"),
    { what: "the page of window main" },
  );
  return session;
}

// A session on a host that is already running (one that re-executed itself, say): a driver of its own
// joins the inspector server the first driver started it with. Call it once the page has loaded: a
// session joined earlier never finds the page. Answers the session; `quit` also ends that driver.
export async function attachHost(pid) {
  const environ = (await readFile(`/proc/${pid}/environ`, "utf8")).split("\0");
  const target = environ.find((line) => line.startsWith("WEBKIT_INSPECTOR_SERVER="))?.slice(24);
  if (!target) throw new Error(`process ${pid} was not started by WebKitWebDriver`);
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1", `--target=${target}`],
    { stdio: "ignore" });
  const url = `http://127.0.0.1:${port}`;
  try {
    await waitFor(async () => (await fetch(`${url}/status`)).ok, { what: "the second WebKitWebDriver" });
    const capabilities = { "webkitgtk:browserOptions": { binary: env.host, args: ["--automation"] } };
    const session = await pageReady(new HostSession(
      await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities)));
    session.ownDriver = driverProcess;
    return session;
  } catch (error) {
    driverProcess.kill();
    throw error;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A value of the CMake cache of the build that holds `binary` (the built host by default), or undefined.
export async function buildCacheValue(name, binary = env.host) {
  for (let dir = path.dirname(path.resolve(binary)); dir !== path.dirname(dir); dir = path.dirname(dir)) {
    const cache = await readFile(path.join(dir, "CMakeCache.txt"), "utf8").catch(() => null);
    if (cache === null) continue;
    const line = cache.split("\n").find((l) => l.startsWith(`${name}:`));
    return line?.slice(line.indexOf("=") + 1).trim();
  }
  return undefined;
}

export class HostSession {
  constructor(driver) {
    this.driver = driver;
  }

  // Calls a command through the page's bridge: {ok: true, value} or {ok: false, error}.
  invoke(command, args, options) {
    return this.driver.executeAsyncScript(
      `const [command, args, options, done] = arguments;
       window.__VANTLE_HOST__.invoke(command, args === null ? undefined : args, options === null ? undefined : options)
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
      command, args ?? null, options ?? null,
    );
  }

  // Runs an async function body in the page; `done(value)` is in scope.
  page(body, ...args) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1]; const args = Array.from(arguments).slice(0, -1);
       (async () => { ${body} })().then(done, (error) => done({ pageError: String(error) }));`,
      ...args,
    );
  }

  // Records every delivery of `event` to the page (through __VANTLE_HOST__.listen).
  async record(event) {
    const result = await this.driver.executeAsyncScript(
      `const [event, done] = arguments;
       window.__e2eEvents = window.__e2eEvents || {};
       window.__e2eEvents[event] = window.__e2eEvents[event] || [];
       window.__VANTLE_HOST__.listen(event, (e) => window.__e2eEvents[event].push(e))
         .then(() => done({ ok: true }), (error) => done({ ok: false, error }));`,
      event,
    );
    if (!result.ok) throw new Error(`listen ${event} failed: ${result.error}`);
  }

  events(event) {
    return this.driver.executeScript(
      "return (window.__e2eEvents && window.__e2eEvents[arguments[0]]) || [];", event);
  }

  // Saves a PNG of the web view to the run folder (or `file`) and answers its path. The driver's snapshot
  // waits for the view's next presentation, which a page without animation may never make (the shot
  // then hangs, or shows an old frame): an invisible pixel moves on every frame while it is taken.
  async screenshot(name, file) {
    const target = file ?? path.join(env.runDir, "screenshots", `${name}.png`);
    await mkdir(path.dirname(target), { recursive: true });
    await this.driver.executeScript(`
      const tick = document.createElement("div");
      tick.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none";
      document.documentElement.appendChild(tick);
      let odd = false;
      const step = () => {
        odd = !odd;
        tick.style.transform = odd ? "translateX(1px)" : "none";
        window.__e2eShotFrame = requestAnimationFrame(step);
      };
      step();
      window.__e2eShotTick = tick;`);
    try {
      await writeFile(target, Buffer.from(await this.driver.takeScreenshot(), "base64"));
    } finally {
      await this.driver.executeScript("cancelAnimationFrame(window.__e2eShotFrame); window.__e2eShotTick?.remove();");
    }
    return target;
  }

  // Ends the session and waits until the host process has gone from the bus.
  async quit() {
    try {
      await this.driver.quit();
    } finally {
      this.ownDriver?.kill();
      await waitFor(async () => !(await hostRunning()), { what: "the host to end" });
    }
  }
}

// The top-level X windows of the display whose name is `title`: [{id, title, width, height}].
export async function windowsNamed(title) {
  const { stdout } = await run("xwininfo", ["-root", "-tree"]);
  const windows = [];
  for (const line of stdout.split("\n")) {
    const match = line.match(/^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+/);
    if (match && match[2] === title) windows.push({ id: match[1], title: match[2], width: +match[3], height: +match[4] });
  }
  return windows;
}

export async function xprop(args) {
  const { stdout } = await run("xprop", args);
  return stdout;
}

// A window manager (openbox) for the tests of one file; without one, nothing can be minimized, focused or
// moved by the user. Answers the process for stopWindowManager.
export async function startWindowManager() {
  const manager = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  await waitFor(async () => /window id #/.test(await xprop(["-root", "_NET_SUPPORTING_WM_CHECK"])),
    { what: "the window manager" });
  return manager;
}

export async function stopWindowManager(manager) {
  if (!manager || manager.exitCode !== null) return;
  manager.kill("SIGTERM");
  await new Promise((resolve) => manager.once("exit", resolve));
}

// The minimum size that a window asks of the window manager, or null.
export async function minimumSize(windowId) {
  const { stdout } = await run("xprop", ["-id", windowId, "WM_NORMAL_HINTS"]);
  const match = stdout.match(/minimum size: (\d+) by (\d+)/);
  return match ? { width: +match[1], height: +match[2] } : null;
}

// Starts the host binary directly (a later start while a session runs, for example); answers its
// exit code, output and error output.
export function startDirect(args = [], { cwd, timeout = 15000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(env.host, args, { cwd, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "", stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => { child.kill("SIGKILL"); reject(new Error(`${env.host} ${args} did not end`)); }, timeout);
    child.on("exit", (code, signal) => { clearTimeout(timer); resolve({ code, signal, stdout, stderr }); });
    child.on("error", reject);
  });
}

// ---- the system browser, for links the web client opens ----

// Where the test's own browser writes each URL it is given, one a line.
export const browserLog = () => path.join(env.runDir, "webclient-browser.txt");

// A browser of the test's own: the default handler of http and https links in this run's XDG folders,
// recording each URL it is given. Set before the host starts, as GIO reads the defaults once.
export async function registerBrowser() {
  const apps = path.join(process.env.XDG_DATA_HOME, "applications");
  await mkdir(apps, { recursive: true });
  const script = path.join(env.runDir, "webclient-browser.sh");
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${browserLog()}'\n`);
  await chmod(script, 0o755);
  const types = ["x-scheme-handler/http", "x-scheme-handler/https"];
  await writeFile(path.join(apps, "webclient-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Browser\nExec=${script} %u\nMimeType=${types.join(";")};\n`);
  for (const type of types) await run("gio", ["mime", type, "webclient-browser.desktop"]);
}

// ---- the stand-in service, for tests of the web client inside the host ----

// Puts `token` where the web client keeps its session (null: takes it away) and reloads the page, which
// then restores that session or shows the sign-in screens.
export async function reloadWithSession(host, token) {
  const store = async () => {
    const load = await host.invoke("plugin:store|load", { path: "session.json", options: { autoSave: false, defaults: {} } });
    if (!load.ok) throw new Error(`store load: ${load.error}`);
    return load.value;
  };
  // The page being replaced may still be signing out a token the service refused (one a test before left
  // in the store, say), and would take ours away just after we wrote it: it has settled once it shows
  // its shell, or its sign-in screens with no token left in the store.
  await waitFor(async () => {
    const shown = await host.driver.executeScript(
      `return document.querySelector(".splash") ? "splash" : document.querySelector("nav.sidebar") ? "shell" : "signin"`);
    if (shown !== "signin") return shown === "shell";
    return (await host.invoke("plugin:store|get", { rid: await store(), key: "session_token" })).value?.[0] == null;
  }, { what: "the page to settle before its session is replaced" });
  const rid = await store();
  const change = token === null
    ? await host.invoke("plugin:store|delete", { rid, key: "session_token" })
    : await host.invoke("plugin:store|set", { rid, key: "session_token", value: token });
  const save = await host.invoke("plugin:store|save", { rid });
  if (!change.ok || !save.ok) throw new Error(`store change: ${change.error ?? save.error}`);
  await host.driver.navigate().refresh();
}

// Waits until the workspace window's sidebar names the workspace and who is signed in.
export function signedInAs(host, name, workspace, timeout = 15000) {
  return waitFor(
    () => host.driver.executeScript(
      `const side = document.querySelector("nav.sidebar");
       return !!side && side.querySelector(".ws-title")?.textContent === arguments[1] &&
         side.querySelector(".user-name")?.textContent === arguments[0];`, name, workspace),
    { timeout, what: `${name} signed in to ${workspace}` });
}

// Signed in through the stand-in with the token where the client keeps it, then the page loaded again so
// it restores that session, as a later start would.
export async function restoreSignedIn(host, service, { email = "ada@northwind.example", workspace_id = 1,
  name = "Ada Park", workspace = "Northwind Studio" } = {}) {
  const { token } = await service.control("POST", "sessions", { email, workspace_id });
  await reloadWithSession(host, token);
  await signedInAs(host, name, workspace);
}

// A service address the host was built against, from the CMake cache of the build that holds the
// host binary (the web client inside it talks to no other).
async function builtUrl(name, fallback) {
  return (await buildCacheValue(name)) || fallback;
}

export const builtServiceUrl = () => builtUrl("VANTLE_SERVICE_URL", "http://127.0.0.1:8787");
// The staging address, which the page's policy also lets it connect to.
export const builtStagingUrl = () => builtUrl("VANTLE_STAGING_SERVICE_URL", "http://127.0.0.1:8788");

// Starts the stand-in (localservice/) in this test process, so it ends with it, on the port of the
// built service address. Answers {url, control(method, path, body), requests(), stop()}.
export async function startStandIn() {
  const url = new URL(await builtServiceUrl());
  if (url.hostname !== "127.0.0.1") throw new Error(`the host was built against ${url}, not a loopback stand-in`);
  const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
  const module = pathToFileURL(path.join(top, "localservice", "lib", "service.mjs")).href;
  const { startService } = await import(module).catch((error) => {
    throw new Error(`cannot load the stand-in (run npm ci in localservice/): ${error.message}`);
  });
  const port = Number(url.port || 80);
  // Only this test process knows the secret that opens the controls.
  const controlSecret = randomBytes(16).toString("hex");
  const service = await startService({ port, quiet: true, controlSecret }).catch((error) => {
    throw new Error(`cannot start the stand-in on port ${port} (${error.code ?? error.message}): is another one running?`);
  });
  const control = async (method, route, body) => {
    const response = await fetch(`${url.origin}/__control/${route}`, {
      method,
      headers: { "X-Control-Secret": controlSecret, ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`stand-in ${method} ${route}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
  return {
    url: url.origin,
    control,
    requests: () => control("GET", "requests"),
    stop: () => service.close(),
  };
}
