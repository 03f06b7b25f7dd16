// Marks @handles in message text as mentions, outside links and code.
import { spanNode, splitTextNodes, type SyntaxNode } from "./syntaxText";

/** An @handle at the start of a text piece or after white space or "(". */
export const MENTION_TOKEN = /(^|[\s(])(@[A-Za-z][\w.-]*)/g;

const LEFT_ALONE = new Set(["link", "linkReference", "inlineCode", "code"]);

/** The text split into text pieces and mention nodes; the text itself when it holds no handle. */
export function splitMentions(value: string): SyntaxNode[] | null {
  const pieces: SyntaxNode[] = [];
  let last = 0;
  for (const match of value.matchAll(MENTION_TOKEN)) {
    const handleAt = match.index + match[1].length;
    if (handleAt > last) pieces.push({ type: "text", value: value.slice(last, handleAt) });
    pieces.push(spanNode("mention", match[2], "mention"));
    last = handleAt + match[2].length;
  }
  if (pieces.length === 0) return null;
  if (last < value.length) pieces.push({ type: "text", value: value.slice(last) });
  return pieces;
}

/** A remark plugin: every @handle becomes a `span.mention` holding the handle. */
export function remarkMentions() {
  return (tree: SyntaxNode) =>
    splitTextNodes(tree, (value) => (value.includes("@") ? splitMentions(value) : null), LEFT_ALONE);
}
