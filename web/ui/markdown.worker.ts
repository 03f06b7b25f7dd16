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
self.postMessage({ ready: true });
