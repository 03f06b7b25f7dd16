// Marks @handles in message text as mentions, outside links and code.

/** An @handle at the start of a text piece or after white space or "(". */
export const MENTION_TOKEN = /(^|[\s(])(@[A-Za-z][\w.-]*)/g;

/** The part of a Markdown syntax tree node this plugin reads and writes. */
export interface SyntaxNode {
  type: string;
  value?: string;
  children?: SyntaxNode[];
  data?: Record<string, unknown>;
}

const LEFT_ALONE = new Set(["link", "linkReference", "inlineCode", "code"]);

function mentionNode(handle: string): SyntaxNode {
  return {
    type: "mention",
    value: handle,
    data: { hName: "span", hProperties: { className: ["mention"] }, hChildren: [{ type: "text", value: handle }] },
  };
}

/** The text split into text pieces and mention nodes; the text itself when it holds no handle. */
export function splitMentions(value: string): SyntaxNode[] | null {
  const pieces: SyntaxNode[] = [];
  let last = 0;
  for (const match of value.matchAll(MENTION_TOKEN)) {
    const handleAt = match.index + match[1].length;
    if (handleAt > last) pieces.push({ type: "text", value: value.slice(last, handleAt) });
    pieces.push(mentionNode(match[2]));
    last = handleAt + match[2].length;
  }
  if (pieces.length === 0) return null;
  if (last < value.length) pieces.push({ type: "text", value: value.slice(last) });
  return pieces;
}

function walk(node: SyntaxNode): void {
  if (!node.children || LEFT_ALONE.has(node.type)) return;
  const children: SyntaxNode[] = [];
  for (const child of node.children) {
    const split = child.type === "text" && child.value?.includes("@") ? splitMentions(child.value) : null;
    if (split) children.push(...split);
    else {
      children.push(child);
      walk(child);
    }
  }
  node.children = children;
}

/** A remark plugin: every @handle becomes a `span.mention` holding the handle. */
export function remarkMentions() {
  return (tree: SyntaxNode) => walk(tree);
}
