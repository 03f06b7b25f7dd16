/// <reference types="node" />
// @vitest-environment node
// The shared setup in a run of its own: a file whose timer outlives it fails by name, and the files after
// it run untouched by that timer.
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, expect, it } from "vitest";

const web = fileURLToPath(new URL(".", import.meta.url));
let folder = "";
afterEach(() => rm(folder, { recursive: true, force: true }));

const files = {
  "a-leaky.test.ts": `import { it } from "vitest";
it("starts a timer it never stops", () => {
  setTimeout(() => { throw new Error("the leaked timer ran"); }, 1500);
});`,
  "b-tidy.test.ts": `import { it } from "vitest";
it("stops the timer it starts", () => clearTimeout(setTimeout(() => {}, 60_000)));`,
  // Outlasts the first file's timer: were it left running it would fire in here.
  "c-later.test.ts": `import { it } from "vitest";
it("waits longer than the leaked timer", () => new Promise((done) => setTimeout(done, 2500)));`,
};

interface FileResult {
  name: string;
  status: string;
  message: string;
}

async function runFixtures(): Promise<{ files: FileResult[]; unhandled: number }> {
  folder = await mkdtemp(join(tmpdir(), "vantle-timers-"));
  const config = {
    server: { fs: { allow: [folder, web] } },
    test: { environment: "node", setupFiles: [join(web, "test-setup.ts")], include: ["*.test.ts"], maxWorkers: 1 },
  };
  await writeFile(join(folder, "vitest.config.mjs"), `export default ${JSON.stringify(config)};`);
  for (const [name, text] of Object.entries(files)) await writeFile(join(folder, name), text);
  const report = join(folder, "report.json");
  const args = [join(web, "node_modules/vitest/vitest.mjs"), "run", "--root", folder];
  args.push("--reporter=json", `--outputFile=${report}`);
  await new Promise<void>((resolve) => execFile(process.execPath, args, { cwd: web }, () => resolve()));
  const json = JSON.parse(await readFile(report, "utf8")) as {
    testResults: { name: string; status: string; message: string }[];
    numTotalTestSuites: number;
  } & Record<string, unknown>;
  return {
    files: json.testResults
      .map((r) => ({ name: r.name.slice(folder.length + 1), status: r.status, message: r.message }))
      .sort((a, b) => a.name.localeCompare(b.name)),
    unhandled: Number(json.numTotalUnhandledErrors ?? 0),
  };
}

// A whole run of its own, started cold: the limit only catches a hang.
it(
  "fails the file that leaves a timer running, names it and its test, and stops the timer",
  { timeout: 180_000 },
  async () => {
    const { files: results, unhandled } = await runFixtures();
    expect(results.map((r) => [r.name, r.status])).toEqual([
      ["a-leaky.test.ts", "failed"],
      ["b-tidy.test.ts", "passed"],
      ["c-later.test.ts", "passed"],
    ]);
    expect(results[0].message).toContain(`a-leaky.test.ts: 1 timer(s) still pending when the file ended`);
    expect(results[0].message).toContain(`setTimeout(…, 1500) started in "starts a timer it never stops"`);
    expect(unhandled).toBe(0);
  },
);
