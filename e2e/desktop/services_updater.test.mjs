// The updater on the real host against a loopback update server (the build's update endpoint), with
// packages signed by minisign under the build folder's key: refusals leave the running version, a good
// update is installed and the program restarts into it.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFile, mkdir, readFile, readlink, writeFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { buildCacheValue, env, hostPid, hostRunning, startHost, waitFor } from "./harness.mjs";

const run = promisify(execFile);

describe("updater", () => {
  const built = env.host;
  const work = path.join(env.runDir, "updater");
  const installDir = path.join(work, "opt", "vantle");
  const installed = path.join(installDir, path.basename(built));
  const served = { manifest: "{}", package: Buffer.alloc(0) };
  let server, origin, secretKey, host, endpoint;

  async function makePackage(version) {
    const tree = path.join(work, `tree-${version}`);
    await mkdir(path.join(tree, "share"), { recursive: true });
    await copyFile(built, path.join(tree, path.basename(built)));
    await writeFile(path.join(tree, "share", "update-marker"), version);
    const file = path.join(work, `vantle-${version}.tar.gz`);
    await run("tar", ["-czf", file, "-C", tree, "."]);
    return file;
  }

  async function sign(file, key) {
    await run("minisign", ["-S", "-s", key, "-m", file, "-x", `${file}.minisig`, "-t", "e2e update"], { input: "" });
    return Buffer.from(await readFile(`${file}.minisig`)).toString("base64");
  }

  function serve(version, pkg, signature) {
    served.package = pkg;
    served.manifest = JSON.stringify({
      version, notes: "e2e", pub_date: "2026-12-15T10:00:00Z",
      platforms: {
        "linux-x86_64": { url: `${origin}/packages/vantle.tar.gz`, signature },
        "windows-x86_64": { url: `${origin}/packages/vantle.exe`, signature: "" },
      },
    });
  }

  async function invoke(command, args) {
    return host.invoke(command, args);
  }

  before(async () => {
    secretKey = await buildCacheValue("VANTLE_DEV_UPDATER_SECRET_KEY_FILE", built);
    endpoint = new URL(await buildCacheValue("VANTLE_UPDATE_ENDPOINT", built));
    assert.ok(secretKey, "the build has a key pair of its own");
    assert.equal(endpoint.hostname, "127.0.0.1", "the build's update endpoint is on loopback");
    server = http.createServer((req, res) => {
      if (req.url === endpoint.pathname) return res.end(served.manifest);
      if (req.url === "/packages/vantle.tar.gz") return res.end(served.package);
      res.writeHead(404).end();
    });
    await new Promise((resolve) => server.listen(Number(endpoint.port), "127.0.0.1", resolve));
    origin = `http://127.0.0.1:${endpoint.port}`;

    // The program runs from an installed tree of its own, which the update replaces.
    await mkdir(installDir, { recursive: true });
    await copyFile(built, installed);
    process.env.VANTLE_HOST = installed;
    host = await startHost();
  });

  after(async () => {
    process.env.VANTLE_HOST = built;
    server?.close();
  });

  test("an older version is no update; bad packages are refused and the running version stays", async () => {
    const older = await makePackage("0.1.3");
    serve("0.1.3", await readFile(older), await sign(older, secretKey));
    assert.deepEqual(await invoke("plugin:updater|check", { timeout: 30000 }), { ok: true, value: null });

    const good = await makePackage("0.1.5");
    const goodBytes = await readFile(good);
    const tampered = Buffer.from(goodBytes);
    tampered[tampered.length >> 1] ^= 0x20;
    await run("minisign", ["-G", "-W", "-f", "-p", path.join(work, "other.pub"), "-s", path.join(work, "other.key")]);
    const cases = [
      ["a tampered package", tampered, await sign(good, secretKey)],
      ["a signature by another key", goodBytes, await sign(good, path.join(work, "other.key"))],
      ["a missing signature", goodBytes, ""],
    ];
    for (const [name, pkg, signature] of cases) {
      serve("0.1.5", pkg, signature);
      const found = await invoke("plugin:updater|check", { timeout: 30000 });
      assert.ok(found.ok && found.value?.version === "0.1.5", `${name}: ${JSON.stringify(found)}`);
      const { rid } = found.value;
      const downloaded = await invoke("plugin:updater|download", { rid });
      assert.equal(downloaded.ok, false, name);
      assert.equal(typeof downloaded.error, "string", name);
      const installedAnyway = await invoke("plugin:updater|install", { rid });
      assert.equal(installedAnyway.ok, false, `${name}: install refused`);
    }
    await assert.rejects(readFile(path.join(installDir, "share", "update-marker")));
    assert.ok((await readFile(installed)).equals(await readFile(built)), "the installed program is unchanged");
    assert.deepEqual(await invoke("plugin:app|version"), { ok: true, value: "0.1.4" });
  });

  test("a newer signed version is downloaded, verified, installed and the program restarts into it", async () => {
    const pkg = await makePackage("0.1.5");
    serve("0.1.5", await readFile(pkg), await sign(pkg, secretKey));
    const found = await invoke("plugin:updater|check", { timeout: 30000 });
    assert.ok(found.ok, found.error);
    assert.equal(found.value.version, "0.1.5");
    assert.equal(found.value.currentVersion, "0.1.4");
    assert.deepEqual(await invoke("plugin:updater|download", { rid: found.value.rid }), { ok: true, value: null });
    assert.deepEqual(await invoke("plugin:updater|install", { rid: found.value.rid }), { ok: true, value: null });
    assert.equal(await readFile(path.join(installDir, "share", "update-marker"), "utf8"), "0.1.5");

    const pid = await hostPid();
    assert.match(await readlink(`/proc/${pid}/exe`), /\(deleted\)$/, "the old program was swapped out");
    // The program is replaced while the driver waits for the script's answer, which may never come.
    await host.driver.executeScript("window.__VANTLE_HOST__.invoke('plugin:process|restart'); return true;")
      .catch(() => {});
    try {
      // Same process, new program: it runs the installed file and holds the single-instance name again.
      await waitFor(async () => (await readlink(`/proc/${pid}/exe`)) === installed, { what: "the re-executed program" });
      await waitFor(async () => (await hostRunning()) && (await hostPid()) === pid, { what: "the name on the bus",
        timeout: 20000 });
      const args = (await readFile(`/proc/${pid}/cmdline`, "utf8")).split("\0");
      assert.ok(args.includes("--automation"), "restarted with its arguments");
    } finally {
      await host.driver.quit().catch(() => {});
      try { process.kill(pid, "SIGTERM"); } catch {}
      await waitFor(async () => !(await hostRunning()), { what: "the restarted host to end" });
    }
  });
});
