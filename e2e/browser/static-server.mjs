#!/usr/bin/env node
// Serves built pages on loopback for the browser tests:
//   node static-server.mjs <dir> <port> [/<prefix>=<dir> ...]
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";

const [root, port = "4173", ...extra] = process.argv.slice(2);
// Longest prefix first, so a mount wins over the root.
const mounts = [
  ...extra.map((arg) => {
    const [prefix, dir] = arg.split("=");
    return { prefix: prefix.replace(/\/$/, ""), base: resolve(dir) };
  }),
  { prefix: "", base: resolve(root) },
].sort((a, b) => b.prefix.length - a.prefix.length);
const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".json": "application/json",
  ".svg": "image/svg+xml", ".png": "image/png", ".woff2": "font/woff2", ".woff": "font/woff", ".ico": "image/x-icon",
};

createServer(async (req, res) => {
  let path;
  try {
    path = decodeURIComponent(new URL(req.url, "http://localhost").pathname);
  } catch {
    res.writeHead(400).end();
    return;
  }
  const mount = mounts.find((m) => path === m.prefix || path.startsWith(`${m.prefix}/`));
  let file = normalize(join(mount.base, path.slice(mount.prefix.length)));
  if (file !== mount.base && !file.startsWith(mount.base + sep)) {
    res.writeHead(403).end();
    return;
  }
  if (path.endsWith("/") || file === mount.base) file = join(file, "index.html");
  try {
    const bytes = await readFile(file);
    res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream", "Cache-Control": "no-store" });
    res.end(bytes);
  } catch {
    res.writeHead(404).end("not found");
  }
}).listen(Number(port), "127.0.0.1", () => console.log(`static server on http://127.0.0.1:${port}`));
