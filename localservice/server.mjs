#!/usr/bin/env node
// Local stand-in of the Vek service, for tests and the demo:
//   node localservice/server.mjs [--port 8787] [--update-dir DIR] [--ping-ms 3000] [--allow-origin ORIGIN]... [--quiet]
// The test controls are served only when VANTLE_CONTROL_SECRET is set (in the environment, so the
// secret stays out of the process list), to requests that send it in X-Control-Secret.
import { parseArgs } from "node:util";
import { startService } from "./lib/service.mjs";

const { values } = parseArgs({
  options: {
    port: { type: "string", default: "8787" },
    "update-dir": { type: "string" },
    "ping-ms": { type: "string", default: "3000" },
    "allow-origin": { type: "string", multiple: true, default: [] },
    quiet: { type: "boolean", default: false },
  },
});

const port = Number(values.port);
const pingMs = Number(values["ping-ms"]);
if (!Number.isInteger(port) || port < 0 || port > 65535 || !Number.isInteger(pingMs) || pingMs < 10) {
  console.error("usage: server.mjs [--port N] [--update-dir DIR] [--ping-ms MS] [--allow-origin ORIGIN] [--quiet]");
  process.exit(2);
}

const service = await startService({
  port, pingMs, updateDir: values["update-dir"] ?? null, allowOrigins: values["allow-origin"], quiet: values.quiet,
  controlSecret: process.env.VANTLE_CONTROL_SECRET || null,
});
const stop = async () => {
  await service.close();
  process.exit(0);
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
