// One module of the web client and the modules it imports, types taken out, as one script that
// leaves the module's exports on window: for running the client's own code in the host's page.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "web");

export async function moduleScript(entry, globalName) {
  const ts = createRequire(path.join(web, "package.json"))("typescript");
  const modules = new Map();
  const load = async (file) => {
    if (modules.has(file)) return;
    const { outputText } = ts.transpileModule(await readFile(file, "utf8"), {
      compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022 },
    });
    modules.set(file, outputText);
    for (const [, spec] of outputText.matchAll(/require\("(\.[^"]+)"\)/g)) {
      await load(path.resolve(path.dirname(file), `${spec}.ts`));
    }
  };
  await load(entry);
  const table = [...modules].map(
    ([file, code]) => `[${JSON.stringify(file)}, (exports, require) => { ${code}\n}, ${JSON.stringify(path.dirname(file))}]`,
  );
  return `const table = new Map([${table.join(",")}].map(([file, run, dir]) => [file, { run, dir }]));
    const done = new Map();
    const join = (dir, spec) => {
      const parts = dir.split("/");
      for (const part of spec.split("/")) part === ".." ? parts.pop() : part !== "." && parts.push(part);
      return parts.join("/") + ".ts";
    };
    const load = (file) => {
      if (done.has(file)) return done.get(file);
      const exports = {};
      done.set(file, exports);
      const { run, dir } = table.get(file);
      run(exports, (spec) => load(join(dir, spec)));
      return exports;
    };
    window[${JSON.stringify(globalName)}] = load(${JSON.stringify(entry)});`;
}
