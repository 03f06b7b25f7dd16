// Words longer than LONG_WORD characters (a long address, a pasted key) are drawn without kerning: with
// it the browser takes time that grows with the square of a word's length to break it over lines, seconds
// for a few thousand characters; without it the word costs what any text does.
import { spanNode, splitTextNodes, type SyntaxNode } from "./syntaxText";

export const LONG_WORD = 64;
const LONG_WORDS = new RegExp(`\\S{${LONG_WORD + 1},}`, "g");
const HAS_LONG_WORD = new RegExp(LONG_WORDS.source);
const CLASS_NAME = "md-long-word";

/** The class that draws a text without kerning when it holds a long word, else none. */
export const longWordClass = (text: string) => (HAS_LONG_WORD.test(text) ? CLASS_NAME : "");

/** The text split into text pieces and its long words, or none when it has no long word. */
function splitLongWords(value: string): SyntaxNode[] | null {
  if (value.length <= LONG_WORD) return null;
  const pieces: SyntaxNode[] = [];
  let last = 0;
  for (const match of value.matchAll(LONG_WORDS)) {
    if (match.index > last) pieces.push({ type: "text", value: value.slice(last, match.index) });
    pieces.push(spanNode("longWord", match[0], CLASS_NAME));
    last = match.index + match[0].length;
  }
  if (pieces.length === 0) return null;
  if (last < value.length) pieces.push({ type: "text", value: value.slice(last) });
  return pieces;
}

/** A long handle is drawn the same way, inside its mention. */
function markLongHandle(node: SyntaxNode): void {
  if (node.type !== "mention" || (node.value?.length ?? 0) <= LONG_WORD) return;
  const value = node.value!;
  node.data = {
    ...node.data,
    hChildren: [
      {
        type: "element",
        tagName: "span",
        properties: { className: [CLASS_NAME] },
        children: [{ type: "text", value }],
      },
    ],
  };
}

/** A remark plugin, after the mentions: every long word becomes a `span.md-long-word` holding it. */
export function remarkLongWords() {
  return (tree: SyntaxNode) => splitTextNodes(tree, splitLongWords, new Set(), markLongHandle);
}
