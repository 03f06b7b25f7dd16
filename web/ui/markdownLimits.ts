// Bounds on what message text is parsed as Markdown. The parser's time grows faster than the text
// for very long messages, deeply nested containers and marks that seek a partner across a paragraph,
// and the browser cannot lay out thousands of nested blocks: a message whose estimated cost is over the
// bound is shown as plain text, and the deepest blocks and marks of the others as their text.
import { markdownCost } from "./markdownCost";

/** Longer text is shown as plain text, its cost not even estimated. */
export const MARKDOWN_CHAR_LIMIT = 200_000;

/** Quote and list levels rendered as blocks, and marks inside marks; deeper ones show as their text. */
export const MAX_NESTING = 16;

/**
 * The estimated cost (in milliseconds of Chromium's script thread, rounded up) above which a message shows
 * as plain text: the bound is 100 ms to the next paint, and a busy machine stretches every figure.
 */
export const MARKDOWN_COST_BOUND = 70;

// More than MAX_NESTING quote or list markers opening one line (a rule drawn as "- - - ..." is none),
// or a list item indented that deep.
const MANY_MARKERS = new RegExp(
  `^(?:[ \\t]*(?:>|[-*+](?=[ \\t])|\\d{1,9}[.)](?=[ \\t]))){${MAX_NESTING + 1},}.*$`,
  "gm",
);
const THEMATIC_BREAK = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const DEEP_INDENT = new RegExp(`^[ \\t]{${4 * MAX_NESTING},}(?:[-*+]|\\d{1,9}[.)])[ \\t]`, "m");

function nestsTooDeep(text: string): boolean {
  for (const [line] of text.matchAll(MANY_MARKERS)) if (!THEMATIC_BREAK.test(line)) return true;
  return DEEP_INDENT.test(text);
}

/** Whether the text is parsed as Markdown at all. */
export function fitsMarkdown(text: string): boolean {
  return text.length <= MARKDOWN_CHAR_LIMIT && !nestsTooDeep(text) && markdownCost(text) <= MARKDOWN_COST_BOUND;
}

interface TreeNode {
  type: string;
  value?: string;
  children?: TreeNode[];
}

const NESTING = new Set(["blockquote", "list"]);
const MARKS = new Set(["emphasis", "strong", "delete", "link", "linkReference"]);

/** The text of a subtree, its pieces joined by `separator`; without recursion, however deep it is. */
function textOf(node: TreeNode, separator: string): string {
  const pieces: string[] = [];
  const pending: (TreeNode | string)[] = [node];
  while (pending.length > 0) {
    const next = pending.pop()!;
    if (typeof next === "string") pieces.push(next);
    else if (typeof next.value === "string") pieces.push(next.value);
    else if (next.children) {
      for (let i = next.children.length - 1; i >= 0; i--) {
        pending.push(next.children[i]);
        if (i > 0) pending.push(separator);
      }
    }
  }
  return pieces.join("");
}

function limit(node: TreeNode, depth: number, marks: number): void {
  if (!node.children) return;
  node.children = node.children.map((child) => {
    const level = NESTING.has(child.type) ? depth + 1 : depth;
    if (level > MAX_NESTING) return { type: "paragraph", children: [{ type: "text", value: textOf(child, " ") }] };
    const markLevel = MARKS.has(child.type) ? marks + 1 : marks;
    if (markLevel > MAX_NESTING) return { type: "text", value: textOf(child, "") };
    limit(child, level, markLevel);
    return child;
  });
}

/**
 * A remark plugin: quotes and lists nested deeper than MAX_NESTING become a paragraph of their text,
 * and emphasis, strikethrough and links nested deeper than that their text.
 */
export function remarkNestingLimit() {
  return (tree: TreeNode) => limit(tree, 0, 0);
}
