// The update endpoint: /desktop/latest.json and the packages beside it, from --update-dir,
// or a manifest set by a test. Without either, the manifest names the current version: no update.
import { readFile } from "node:fs/promises";
import { join } from "node:path";

const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

export const CURRENT_VERSION = "0.1.4";
const currentManifest = () => ({ version: CURRENT_VERSION, notes: "", pub_date: new Date().toISOString(), platforms: {} });

export function createUpdates(updateDir) {
  let override = null;
  return {
    set(body) {
      override = { manifest: body?.manifest, status: Number.isInteger(body?.status) ? body.status : null };
    },
    clear() {
      override = null;
    },
    async answer(name) {
      if (name === "latest.json" && override) {
        if (override.status) return { status: override.status };
        if (override.manifest !== undefined) return { status: 200, json: override.manifest };
      }
      const missing = () => (name === "latest.json" ? { status: 200, json: currentManifest() } : { status: 404 });
      if (!updateDir || !FILE_NAME.test(name) || name.includes("..")) return missing();
      try {
        const bytes = await readFile(join(updateDir, name));
        const type = name.endsWith(".json") ? "application/json" : "application/octet-stream";
        return { status: 200, bytes, headers: { "Content-Type": type, "Content-Length": String(bytes.length) } };
      } catch {
        return missing();
      }
    },
  };
}
