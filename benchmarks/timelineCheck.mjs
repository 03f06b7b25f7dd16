// Whether a message shows as Markdown or as its source: the elements its Markdown makes (parsed here by the
// client's own Markdown libraries, in a worker that is given up on after a while: some worst cases take
// minutes), against what its row holds in the page.
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { Worker } from "node:worker_threads";

const PARSE_LIMIT_MS = 5000;
// Block elements and links (http, https and mailto: the only ones the client makes links of).
export const SHOWN_ELEMENTS = "table, pre, ul, ol, blockquote, h1, h2, h3, h4, h5, h6, a";

const WORKER = `
const { parentPort, workerData } = require("node:worker_threads");
(async () => {
  const [{ unified }, { default: remarkParse }, { default: remarkGfm }] = await Promise.all(
    workerData.modules.map((m) => import(m)),
  );
  const parser = unified().use(remarkParse).use(remarkGfm);
  const tags = { table: "table", code: "pre", blockquote: "blockquote", heading: "h" };
  parentPort.on("message", (text) => {
    const found = new Set();
    const visit = (node) => {
      if (node.type === "list") found.add(node.ordered ? "ol" : "ul");
      else if (node.type === "link" && /^(https?:|mailto:)/i.test(node.url)) found.add("a");
      else if (tags[node.type]) found.add(tags[node.type]);
      for (const child of node.children ?? []) visit(child);
    };
    visit(parser.runSync(parser.parse(text)));
    parentPort.postMessage([...found].sort());
  });
})();
`;

/** Answers, per text, the kinds of element its Markdown makes, or null when the parse took too long. */
export function createExpectations(top) {
  const resolve = createRequire(path.join(top, "web", "package.json")).resolve;
  let modules;
  try {
    modules = ["unified", "remark-parse", "remark-gfm"].map((m) => pathToFileURL(resolve(m)).href);
  } catch {
    return { expected: async () => null, close: async () => {} };
  }
  let worker = null;
  const cache = new Map();
  const parse = (text) =>
    new Promise((done) => {
      worker ??= new Worker(WORKER, { eval: true, workerData: { modules } });
      const timer = setTimeout(() => {
        worker.terminate();
        worker = null;
        done(null);
      }, PARSE_LIMIT_MS);
      worker.once("message", (found) => {
        clearTimeout(timer);
        done(found);
      });
      worker.postMessage(text);
    });
  return {
    async expected(text) {
      if (!cache.has(text)) cache.set(text, await parse(text));
      return cache.get(text);
    },
    close: async () => worker?.terminate(),
  };
}

/** In the page: what the row of `id` shows. */
export function inspectRow([id, selector]) {
  const row = document.querySelector(`article.msg[data-id="${id}"]`);
  if (!row) return null;
  const md = row.querySelector(".md");
  const text = row.textContent;
  const kinds = new Set(
    [...(md?.querySelectorAll(selector) ?? [])].map((e) => e.tagName.toLowerCase().replace(/^h\d$/, "h")),
  );
  return {
    plain: row.querySelector(".md-plain") !== null,
    kinds: [...kinds].sort(),
    literal: /\|\s*-{3}|```|\]\(https?:/.test(text),
  };
}

/** A row's look in a word: "Markdown", "Markdown without ..." or "plain text". */
export function verdict(shown, expected) {
  if (!shown) return "not in the page";
  if (shown.plain) return shown.literal ? "PLAIN TEXT (source shows)" : "PLAIN TEXT";
  const missing = (expected ?? []).filter((k) => !shown.kinds.includes(k));
  if (missing.length === 0) return "Markdown";
  return `Markdown without ${missing.join("/")}${shown.literal ? " (source shows)" : ""}`;
}
