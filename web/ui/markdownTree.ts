// Message Markdown parsed into the tree the page draws, in the client's worker: the parser and plugins of
// the renderer, the renderer's own filters (raw HTML skipped, link targets through its URL filter, the
// inline elements of a progress step), and the steps that put the tree on the page (markdownPlan.ts).
// The page itself only turns finished trees into elements, so the parser is in the client once.
import { urlAttributes } from "html-url-attributes";
import { defaultUrlTransform } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { visit } from "unist-util-visit";
import { normalizeEmphasis } from "./emphasis";
import { remarkLongWords } from "./longWords";
import { remarkNestingLimit, remarkTableLimit, TooManyCells } from "./markdownLimits";
import { planOf, type DrawNode, type MarkdownMode, type ParsedMarkdown } from "./markdownPlan";
import { remarkMentions } from "./mentions";

/**
 * A whole tree heavier than this shows as plain text: only hostile text gets there (a header of a
 * thousand cells over rows of none is padded to a million), and its copy to the page would be too big.
 */
export const TREE_WEIGHT = 150_000;
/** What a shortened start draws at most: far more than its height shows, and little to lay out. */
export const PREVIEW_WEIGHT = 800;

/** The elements of a progress step; any other is replaced by its content. */
const INLINE_ELEMENTS = new Set(["p", "strong", "em", "code", "del", "a"]);
/**
 * Blocks that take their direction from their own text, as right-to-left writing needs: those at the top
 * of the message, whose parts (a list's items, a table's cells) follow them.
 */
const DIRECTED = new Set(["p", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "table"]);

const block = [remarkGfm, remarkNestingLimit, remarkTableLimit, remarkMentions, remarkLongWords];
const processors = {
  block: unified().use(remarkParse).use(block).use(remarkRehype, { allowDangerousHtml: true }).freeze(),
  inline: unified()
    .use(remarkParse)
    .use([remarkGfm, remarkNestingLimit, remarkTableLimit])
    .use(remarkRehype, { allowDangerousHtml: true })
    .freeze(),
};

type Element = DrawNode & { tagName: string; properties: Record<string, unknown>; children: DrawNode[] };
const isElement = (node: DrawNode): node is Element => node.type === "element";

/**
 * What the renderer does to a tree before it draws it, done here: raw HTML is skipped, every URL attribute
 * passes the renderer's filter, and a progress step keeps only its inline elements, the others unwrapped.
 * Blocks also take their writing direction from their text.
 */
function finish(tree: DrawNode, mode: MarkdownMode): void {
  visit(tree as never, (node: DrawNode, index: number | undefined, parent: DrawNode | undefined) => {
    if (node.type === "raw" && parent?.children && index !== undefined) {
      parent.children.splice(index, 1);
      return index;
    }
    if (!isElement(node)) return;
    for (const [key, tags] of Object.entries(urlAttributes)) {
      if (Object.hasOwn(node.properties, key) && (tags === null || tags.includes(node.tagName))) {
        node.properties[key] = defaultUrlTransform(String(node.properties[key] ?? ""));
      }
    }
    if (mode === "inline" && !INLINE_ELEMENTS.has(node.tagName) && parent?.children && index !== undefined) {
      parent.children.splice(index, 1, ...node.children);
      return index;
    }
  });
  for (const block of tree.children ?? []) {
    if (isElement(block) && DIRECTED.has(block.tagName)) block.properties.dir = "auto";
  }
}

/** The text parsed and finished, with the steps that draw it; plain text when it is too heavy to draw. */
export function parseMarkdown(text: string, mode: MarkdownMode): ParsedMarkdown {
  const processor = processors[mode === "inline" ? "inline" : "block"];
  let tree: DrawNode;
  try {
    tree = processor.runSync(processor.parse(normalizeEmphasis(text))) as unknown as DrawNode;
  } catch (error) {
    if (error instanceof TooManyCells) return { kind: "plain" };
    throw error;
  }
  finish(tree, mode);
  const plan = planOf(tree.children ?? [], mode === "preview" ? PREVIEW_WEIGHT : Infinity);
  return plan.weight > TREE_WEIGHT ? { kind: "plain" } : { kind: "tree", ...plan };
}
