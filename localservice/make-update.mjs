#!/usr/bin/env node
// Makes a demo update for --update-dir: copies the package, signs it with minisign and writes
// latest.json naming it for this platform.
//   node localservice/make-update.mjs --key <build>/updater-key/minisign.key --version 0.2.0 \
//     --package <archive> --out <dir> [--base-url http://127.0.0.1:8787/desktop] [--notes TEXT]
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { parseArgs } from "node:util";

const { values } = parseArgs({
  options: {
    key: { type: "string" },
    version: { type: "string" },
    package: { type: "string" },
    out: { type: "string" },
    "base-url": { type: "string", default: "http://127.0.0.1:8787/desktop" },
    notes: { type: "string", default: "" },
  },
});
if (!values.key || !values.version || !values.package || !values.out) {
  console.error("usage: make-update.mjs --key FILE --version X.Y.Z --package FILE --out DIR [--base-url URL] [--notes TEXT]");
  process.exit(2);
}

const name = basename(values.package).replace(/[^A-Za-z0-9._-]/g, "_");
mkdirSync(values.out, { recursive: true });
const target = join(values.out, name);
copyFileSync(values.package, target);
// The build-folder key has no password (minisign -W), so signing needs no prompt.
execFileSync("minisign", ["-S", "-s", values.key, "-m", target, "-x", `${target}.minisig`], { stdio: ["ignore", "ignore", "inherit"] });
const manifest = {
  version: values.version,
  notes: values.notes,
  pub_date: new Date().toISOString(),
  platforms: {
    "linux-x86_64": {
      url: `${values["base-url"].replace(/\/+$/, "")}/${encodeURIComponent(name)}`,
      signature: readFileSync(`${target}.minisig`).toString("base64"),
    },
  },
};
writeFileSync(join(values.out, "latest.json"), `${JSON.stringify(manifest, null, 2)}\n`);
console.log(`update ${values.version} in ${values.out}`);
