// What timeline_compare.mjs runs beside the browser: the two builds of the web client (the working tree's,
// and a git revision's from a temporary worktree), served on loopback, one stand-in service for both,
// Chromium (pinned to processors with taskset when asked) and busy loops beside it.
import { execFile, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { chmod, rm, symlink, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const children = new Set();

/** A child that is ended with the run (by its own id). */
export function startChild(command, args, options = {}) {
  const child = spawn(command, args, { stdio: "ignore", ...options });
  children.add(child);
  child.on("exit", () => children.delete(child));
  return child;
}
export function endChildren() {
  for (const child of children) child.kill("SIGKILL");
}

const portFree = (port) =>
  new Promise((resolve) => {
    const server = createServer();
    server.once("error", () => resolve(false));
    server.listen(port, "127.0.0.1", () => server.close(() => resolve(true)));
  });

/** `count` consecutive free loopback ports from `from` on. */
export async function freePorts(from, count) {
  for (let base = from; base < from + 200; base++) {
    let free = true;
    for (let p = base; p < base + count && free; p++) free = await portFree(p);
    if (free) return Array.from({ length: count }, (_, i) => base + i);
  }
  throw new Error(`no ${count} free ports from ${from} on`);
}

export async function waitForPort(port, what) {
  for (let i = 0; i < 200; i++) {
    if (!(await portFree(port))) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${what} does not listen on ${port}`);
}

/** The web client of `webDir` built for production against the stand-in at `serviceUrl`. */
export async function buildClient(webDir, out, serviceUrl, stagingUrl) {
  await run(path.join(webDir, "node_modules", ".bin", "vite"), ["build", "--logLevel", "warn"], {
    cwd: webDir,
    env: {
      ...process.env,
      VANTLE_WEB_OUT: out,
      VANTLE_SERVICE_URL: serviceUrl,
      VANTLE_STAGING_SERVICE_URL: stagingUrl,
    },
    maxBuffer: 16 * 1024 * 1024,
  });
}

/**
 * The tree of `revision` in a temporary git worktree under `work`, its web client using the working tree's
 * node_modules (an older lock file holds a subset of today's packages) unless it does not build with them:
 * then its own, from npm ci. Answers { dir, build, remove }.
 */
export async function revisionTree(top, revision, work) {
  const dir = path.join(work, "old-tree");
  await run("git", ["-C", top, "worktree", "add", "--detach", dir, revision]);
  const modules = path.join(dir, "web", "node_modules");
  await symlink(path.join(top, "web", "node_modules"), modules);
  return {
    dir,
    async build(out, serviceUrl, stagingUrl) {
      try {
        await buildClient(path.join(dir, "web"), out, serviceUrl, stagingUrl);
        return "built with the working tree's node_modules";
      } catch (error) {
        await rm(modules, { force: true });
        await run("npm", ["ci", "--no-audit", "--no-fund"], { cwd: path.join(dir, "web") });
        await buildClient(path.join(dir, "web"), out, serviceUrl, stagingUrl);
        return `built with its own node_modules (npm ci: with the working tree's, ${String(error.message).split("\n")[0]})`;
      }
    },
    async remove() {
      if (!existsSync(dir)) return;
      await run("git", ["-C", top, "worktree", "remove", "--force", dir]).catch(() =>
        rm(dir, { recursive: true, force: true }),
      );
      await run("git", ["-C", top, "worktree", "prune"]).catch(() => {});
    },
  };
}

/** Debian's Chromium through playwright-core, pinned to `cores` (a taskset list) when given. */
export async function launchChromium(top, work, cores) {
  const { chromium } = createRequire(path.join(top, "e2e", "package.json"))("playwright-core");
  let executablePath = "/usr/bin/chromium";
  if (cores) {
    executablePath = path.join(work, "chromium-pinned");
    await writeFile(executablePath, `#!/bin/sh\nexec taskset -c ${cores} /usr/bin/chromium "$@"\n`);
    await chmod(executablePath, 0o755);
  }
  return chromium.launch({
    executablePath,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

/** One busy loop pinned to each processor of `cores` ("0,1", "2-3"). */
export function startBusyLoops(cores) {
  const list = cores.split(",").flatMap((part) => {
    const [from, to = from] = part.split("-").map(Number);
    return Array.from({ length: to - from + 1 }, (_, i) => from + i);
  });
  for (const core of list) startChild("taskset", ["-c", String(core), process.execPath, "-e", "for(;;){}"]);
  return list.length;
}

/** The stand-in's controls and REST interface, as the tests reach them. */
export function standIn(url, secret) {
  const call = async (method, address, headers, body) => {
    const res = await fetch(address, {
      method,
      headers: { ...headers, ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${address}: ${res.status} ${text.slice(0, 200)}`);
    return text ? JSON.parse(text) : null;
  };
  return {
    control: (method, p, body) => call(method, `${url}/__control/${p}`, { "X-Control-Secret": secret }, body),
    rest: (token, method, p, body) =>
      call(method, `${url}/app-api/v1/${p}`, { Authorization: `Bearer ${token}` }, body),
  };
}
