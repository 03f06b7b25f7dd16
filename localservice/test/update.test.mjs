import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { startTestService } from "./helpers.mjs";

const dir = mkdtempSync(join(tmpdir(), "vantle-update-"));
after(() => rmSync(dir, { recursive: true, force: true }));

test("a demo update made with the build key is served and verifies with its public key", async () => {
  const key = join(dir, "minisign.key");
  const pub = join(dir, "minisign.pub");
  execFileSync("minisign", ["-G", "-f", "-W", "-p", pub, "-s", key], { stdio: "ignore" });
  const pkg = join(dir, "vantle-0.2.0.tar.gz");
  writeFileSync(pkg, "demo package bytes");
  const out = join(dir, "updates");
  const service = await startTestService({ updateDir: out });
  try {
    execFileSync(process.execPath, [
      new URL("../make-update.mjs", import.meta.url).pathname,
      "--key", key, "--version", "0.2.0", "--package", pkg, "--out", out, "--base-url", `${service.service.url}/desktop/`,
    ], { stdio: "ignore" });

    const manifest = (await service.call("GET", "/desktop/latest.json")).body;
    assert.equal(manifest.version, "0.2.0");
    const entry = manifest.platforms["linux-x86_64"];
    assert.equal(entry.url, `${service.service.url}/desktop/vantle-0.2.0.tar.gz`);
    const bytes = Buffer.from(await (await fetch(entry.url)).arrayBuffer());
    assert.equal(bytes.toString(), "demo package bytes");

    const fetched = join(dir, "fetched.tar.gz");
    writeFileSync(fetched, bytes);
    writeFileSync(`${fetched}.minisig`, Buffer.from(entry.signature, "base64"));
    execFileSync("minisign", ["-V", "-q", "-p", pub, "-m", fetched], { stdio: "ignore" });
    writeFileSync(fetched, "tampered");
    assert.throws(() => execFileSync("minisign", ["-V", "-q", "-p", pub, "-m", fetched], { stdio: "ignore" }));
  } finally {
    await service.close();
  }
});
