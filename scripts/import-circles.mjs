// Finds modules that import one another in a circle (type-only imports included), through the relative
// imports of the JavaScript and TypeScript files under a folder. `node scripts/import-circles.mjs DIR...`
// prints each circle and fails when there is one.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const EXTENSIONS = [".ts", ".tsx", ".mjs", ".js"];
const SKIPPED = new Set(["node_modules", "dist"]);
// `import ... from "./x"`, `export ... from "./x"`, `import "./x"` and `import("./x")`.
const RELATIVE_IMPORT = /\b(?:import|export)\s[^;]*?\bfrom\s*["'](\.[^"']*)["']|\bimport\s*\(?\s*["'](\.[^"']*)["']/g;

function sourceFiles(dir) {
  const files = [];
  for (const name of readdirSync(dir)) {
    if (SKIPPED.has(name)) continue;
    const file = path.join(dir, name);
    if (statSync(file).isDirectory()) files.push(...sourceFiles(file));
    else if (EXTENSIONS.some((ext) => name.endsWith(ext))) files.push(file);
  }
  return files;
}

function resolveImport(from, specifier) {
  const base = path.resolve(path.dirname(from), specifier);
  const candidates = [base, ...EXTENSIONS.map((ext) => base + ext), ...EXTENSIONS.map((ext) => path.join(base, `index${ext}`))];
  return candidates.find((file) => existsSync(file) && statSync(file).isFile()) ?? null;
}

/** Each circle as the list of its files relative to `dir`, the first repeated at the end. */
export function importCircles(dir) {
  const root = path.resolve(dir);
  const imports = new Map();
  for (const file of sourceFiles(root)) {
    const text = readFileSync(file, "utf8");
    const targets = [...text.matchAll(RELATIVE_IMPORT)].map((m) => resolveImport(file, m[1] ?? m[2]));
    imports.set(file, targets.filter((target) => target !== null));
  }
  const circles = [];
  const done = new Set();
  const trail = [];
  const visit = (file) => {
    trail.push(file);
    for (const target of imports.get(file) ?? []) {
      const at = trail.indexOf(target);
      if (at >= 0) circles.push([...trail.slice(at), target].map((f) => path.relative(root, f)));
      else if (!done.has(target)) visit(target);
    }
    trail.pop();
    done.add(file);
  };
  for (const file of imports.keys()) if (!done.has(file)) visit(file);
  return circles;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  let found = false;
  for (const dir of process.argv.slice(2)) {
    for (const circle of importCircles(dir)) {
      found = true;
      console.error(`import circle in ${dir}: ${circle.join(" -> ")}`);
    }
  }
  process.exit(found ? 1 : 0);
}
