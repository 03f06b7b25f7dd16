// Bounds on what message text is parsed as Markdown. The parser's time grows faster than the text
// for very long messages and deeply nested containers, and the browser cannot lay out thousands of
// nested blocks; such a message is shown as plain text, or its deepest blocks as their text.

/** Longer text is shown as plain text; a 5,000-row table still fits. */
export const MARKDOWN_CHAR_LIMIT = 200_000;

/** Quote and list levels rendered as blocks; deeper ones show as their text. */
export const MAX_NESTING = 16;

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
  return text.length <= MARKDOWN_CHAR_LIMIT && !nestsTooDeep(text);
}

interface TreeNode {
  type: string;
  value?: string;
  children?: TreeNode[];
}

const NESTING = new Set(["blockquote", "list"]);

function textOf(node: TreeNode): string {
  if (typeof node.value === "string") return node.value;
  return (node.children ?? []).map(textOf).join(" ");
}

function limit(node: TreeNode, depth: number): void {
  if (!node.children) return;
  node.children = node.children.map((child) => {
    const level = NESTING.has(child.type) ? depth + 1 : depth;
    if (level > MAX_NESTING) return { type: "paragraph", children: [{ type: "text", value: textOf(child) }] };
    limit(child, level);
    return child;
  });
}

/** A remark plugin: quotes and lists nested deeper than MAX_NESTING become a paragraph of their text. */
export function remarkNestingLimit() {
  return (tree: TreeNode) => limit(tree, 0);
}
