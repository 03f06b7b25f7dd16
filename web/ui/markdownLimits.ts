// How deep message Markdown is drawn: the browser cannot lay out thousands of nested blocks, so the
// deepest blocks and marks of a message show as their text.

/** Quote and list levels rendered as blocks, and marks inside marks; deeper ones show as their text. */
export const MAX_NESTING = 16;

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

/**
 * The table cells a text may draw: rows shorter than their header are padded to it, so a header of a
 * thousand cells over a thousand empty rows, four kilobytes of text, would draw a million cells.
 */
export const MAX_TABLE_CELLS = 40_000;

/** Thrown by `remarkTableLimit`: the text shows as plain text. */
export class TooManyCells extends Error {}

interface TableNode extends TreeNode {
  align?: unknown[];
}

/** A remark plugin that refuses a text whose tables draw more than MAX_TABLE_CELLS cells. */
export function remarkTableLimit() {
  return (tree: TreeNode) => {
    let cells = 0;
    const pending: TreeNode[] = [tree];
    while (pending.length > 0) {
      const node = pending.pop()!;
      if (node.type === "table") {
        const table = node as TableNode;
        cells += (table.children?.length ?? 0) * Math.max(1, table.align?.length ?? 1);
        if (cells > MAX_TABLE_CELLS) throw new TooManyCells();
      }
      for (const child of node.children ?? []) pending.push(child);
    }
  };
}
