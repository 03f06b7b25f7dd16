// Rewriting the text of a Markdown syntax tree: each text node can become several nodes.

/** The part of a Markdown syntax tree node the client's plugins read and write. */
export interface SyntaxNode {
  type: string;
  value?: string;
  children?: SyntaxNode[];
  data?: Record<string, unknown>;
}

/** A node drawn as a span of the given class holding its text. */
export function spanNode(type: string, value: string, className: string): SyntaxNode {
  return {
    type,
    value,
    data: { hName: "span", hProperties: { className: [className] }, hChildren: [{ type: "text", value }] },
  };
}

/**
 * Walks the tree from `node` and puts in place of each text node the nodes `split` makes of its value (none:
 * the node stays); nothing inside a node of a type in `leftAlone` is touched. Every other node is visited
 * after `visit` has seen it.
 */
export function splitTextNodes(
  node: SyntaxNode,
  split: (value: string) => SyntaxNode[] | null,
  leftAlone: ReadonlySet<string> = new Set(),
  visit: (node: SyntaxNode) => void = () => {},
): void {
  if (!node.children || leftAlone.has(node.type)) return;
  const children: SyntaxNode[] = [];
  for (const child of node.children) {
    const pieces = child.type === "text" && typeof child.value === "string" ? split(child.value) : null;
    if (pieces) children.push(...pieces);
    else {
      visit(child);
      children.push(child);
      splitTextNodes(child, split, leftAlone, visit);
    }
  }
  node.children = children;
}
