// Parses message Markdown off the page's script thread: each request is answered in the order it came.
// It says so once it is loaded, so that the page can tell a worker that cannot start from one that gave
// out on a text.
import type { MarkdownMode } from "./markdownPlan";
import { parseMarkdown } from "./markdownTree";

export interface ParseRequest {
  id: number;
  text: string;
  mode: MarkdownMode;
}

/**
 * The first parses of a new worker run before the engine has compiled the parser and take several times as
 * long: a few of a message of the common kinds, made before the worker says it is ready, take that cost
 * while the client starts rather than when a channel opens.
 */
const WARM_UP = [
  "## Weekly **numbers**",
  "Thanks @ben, the *Friday* cohort looks strong: see [the report](https://example.org/r) and `signups`.",
  "- one ~~old~~ item\n- two\n  1. nested\n- [x] done",
  "> quoted *text*\n> more",
  "| day | count |\n|---|--:|\n| Mon | 1 |\n| Tue | 2 |",
  "```js\nconst total = rows.reduce((a, r) => a + r.n, 0);\n```",
  "https://example.org/a/path and www.example.org",
].join("\n\n");
const WARM_UP_PARSES = 12;

self.onmessage = (event: MessageEvent<ParseRequest>) => {
  const { id, text, mode } = event.data;
  let result;
  try {
    result = parseMarkdown(text, mode);
  } catch {
    result = { kind: "plain" };
  }
  self.postMessage({ id, result });
};
try {
  for (let i = 0; i < WARM_UP_PARSES; i++) parseMarkdown(`${WARM_UP} ${i}`, i % 3 === 0 ? "preview" : "block");
} catch {
  // Only for speed: the worker parses as well without it.
}
self.postMessage({ ready: true });
