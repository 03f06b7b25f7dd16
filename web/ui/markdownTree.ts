// Message Markdown parsed into the tree the page draws: the same parser and plugins the renderer uses,
// run where the page's script thread does not wait for them (a worker of the client's own), and the
// result cut into slices that the page draws one at a time. A tree too large to draw in a slice or in
// all shows as plain text instead.
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { normalizeEmphasis } from "./emphasis";
import { remarkLongWords } from "./longWords";
import { remarkNestingLimit } from "./markdownLimits";
import { remarkMentions } from "./mentions";

/** Block messages, or one line of inline Markdown (a progress step, without mentions or long words). */
export type MarkdownMode = "block" | "inline";

/** The part of a drawn tree (hast) that is read here; the page's renderer reads the rest. */
export interface DrawNode {
  type: string;
  value?: string;
  children?: DrawNode[];
  [field: string]: unknown;
}

export type ParsedMarkdown = { kind: "tree"; slices: DrawNode[][]; weight: number } | { kind: "plain" };

/** The tree's slices drawn so far: none while the text is parsed, all of a plain text. */
export const slicesOf = (parsed: ParsedMarkdown) => (parsed.kind === "tree" ? parsed.slices.length : 0);

/**
 * What drawing costs, counted as nodes plus a node per TEXT_PER_NODE characters of text: blocks are drawn
 * in slices of at most SLICE_WEIGHT, one slice a task; a top-level block cannot be cut, so one up to
 * BLOCK_WEIGHT (a table of a hundred rows) is a slice of its own, and a heavier one, or a whole tree over
 * TREE_WEIGHT, would keep the window laying out for too long.
 */
export const TEXT_PER_NODE = 40;
export const SLICE_WEIGHT = 400;
export const BLOCK_WEIGHT = 2000;
export const TREE_WEIGHT = 16_000;

const PLUGINS = {
  block: [remarkGfm, remarkNestingLimit, remarkMentions, remarkLongWords],
  inline: [remarkGfm, remarkNestingLimit],
};
// Raw HTML passes into the tree as such, as in the renderer, which skips it when it draws.
const processors = {
  block: unified().use(remarkParse).use(PLUGINS.block).use(remarkRehype, { allowDangerousHtml: true }).freeze(),
  inline: unified().use(remarkParse).use(PLUGINS.inline).use(remarkRehype, { allowDangerousHtml: true }).freeze(),
};

/**
 * The drawing weight of a subtree, without recursion however deep it is. Source positions are dropped on
 * the way: nothing draws them, and the tree is copied to the page.
 */
export function weightOf(node: DrawNode): number {
  let weight = 0;
  const pending: DrawNode[] = [node];
  while (pending.length > 0) {
    const next = pending.pop()!;
    delete next.position;
    weight += 1;
    if (typeof next.value === "string") weight += Math.floor(next.value.length / TEXT_PER_NODE);
    if (next.children) for (const child of next.children) pending.push(child);
  }
  return weight;
}

/** The top-level blocks in runs of at most SLICE_WEIGHT (or one heavier block), or null when too heavy. */
function sliced(blocks: DrawNode[]): { slices: DrawNode[][]; weight: number } | null {
  const slices: DrawNode[][] = [];
  let current: DrawNode[] = [];
  let currentWeight = 0;
  let weight = 0;
  for (const block of blocks) {
    const w = weightOf(block);
    weight += w;
    if (w > BLOCK_WEIGHT || weight > TREE_WEIGHT) return null;
    if (currentWeight + w > SLICE_WEIGHT && current.length > 0) {
      slices.push(current);
      current = [];
      currentWeight = 0;
    }
    current.push(block);
    currentWeight += w;
  }
  if (current.length > 0 || slices.length === 0) slices.push(current);
  return { slices, weight };
}

/** The text parsed and cut into slices; plain text when it cannot be drawn within the bounds. */
export function parseMarkdown(text: string, mode: MarkdownMode): ParsedMarkdown {
  const processor = processors[mode];
  const tree = processor.runSync(processor.parse(normalizeEmphasis(text))) as unknown as DrawNode;
  const result = sliced(tree.children ?? []);
  return result ? { kind: "tree", ...result } : { kind: "plain" };
}
