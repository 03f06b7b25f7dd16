// The update endpoint: /desktop/latest.json and the packages beside it, from --update-dir,
// or a manifest set by a test. Without either there is no update (204).
import { readFile } from "node:fs/promises";
import { join } from "node:path";

const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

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
      if (!updateDir || !FILE_NAME.test(name) || name.includes("..")) return name === "latest.json" ? { status: 204 } : { status: 404 };
      try {
        const bytes = await readFile(join(updateDir, name));
        const type = name.endsWith(".json") ? "application/json" : "application/octet-stream";
        return { status: 200, bytes, headers: { "Content-Type": type, "Content-Length": String(bytes.length) } };
      } catch {
        return name === "latest.json" ? { status: 204 } : { status: 404 };
      }
    },
  };
}
