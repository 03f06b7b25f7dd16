// The benchmarks' test pages: built with the web client's own toolchain into a temporary folder, served on
// loopback and opened in Debian's Chromium. Answers {page, close}.
import { execFile, spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(path.join(top, "e2e", "package.json"))("playwright-core");

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export async function openFixturePage(name, { viewport = { width: 1280, height: 800 } } = {}) {
  const work = await mkdtemp(path.join(tmpdir(), "vantle-bench-"));
  let server;
  let browser;
  const close = async () => {
    await browser?.close();
    server?.kill();
    await rm(work, { recursive: true, force: true });
  };
  try {
    await promisify(execFile)(path.join(top, "web", "node_modules", ".bin", "vite"),
      ["build", "--config", path.join(top, "e2e", "browser", "fixtures", "vite.config.mjs")],
      { cwd: path.join(top, "web"), env: { ...process.env, VANTLE_FIXTURES_OUT: path.join(work, "pages") } });
    const port = 20_000 + Math.floor(Math.random() * 20_000);
    server = spawn(process.execPath, [path.join(top, "e2e", "browser", "static-server.mjs"), path.join(work, "pages"), String(port)], {
      stdio: "ignore",
    });
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
    const page = await browser.newPage({ viewport });
    for (let i = 0; i < 50; i++) {
      try {
        await page.goto(`http://127.0.0.1:${port}/${name}.html`);
        break;
      } catch {
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    return { page, close };
  } catch (error) {
    await close();
    throw error;
  }
}
