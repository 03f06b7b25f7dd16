// How a parsed text is put on the page. Its top-level blocks are grouped in slices, each laid out as one;
// each slice comes in steps that add at most STEP_WEIGHT to what is drawn, so a heavy list, quote or table
// grows by its items or rows and no step lays out much more than it adds. A list too heavy for one slice
// goes on in the slices after it. A text that cannot be drawn so shows as plain text.

/** The part of a drawn tree (hast) that is read here; the page's renderer reads the rest. */
export interface DrawNode {
  type: string;
  value?: string;
  children?: DrawNode[];
  [field: string]: unknown;
}

/**
 * What drawing costs, counted as nodes plus a node per TEXT_PER_NODE characters of text, one per
 * WORDS_PER_NODE characters of the scripts written without blanks between words (Thai, Lao, Khmer,
 * Burmese: the browser looks their words up to break their lines, and a long run costs more than its
 * length) and one per line of a code block (each is a line box of its own).
 * - STEP_WEIGHT: what one step adds at most, unless a piece that cannot be cut is heavier;
 * - PIECE_WEIGHT: the heaviest piece that cannot be cut (a paragraph, heading, code block or table row),
 *   laid out whole at once;
 * - BLOCK_WEIGHT: the heaviest slice, which is laid out whole when it comes into view again (a heavier
 *   top-level list is cut into slices by its items);
 * - TREE_WEIGHT: the heaviest text.
 */
export const TEXT_PER_NODE = 40;
export const WORDS_PER_NODE = 3;
export const STEP_WEIGHT = 200;
export const PIECE_WEIGHT = 1000;
export const BLOCK_WEIGHT = 2000;
export const TREE_WEIGHT = 16_000;

/** One draw: from it on, the slice it names shows these blocks (a slice grows by the steps that name it). */
export interface DrawStep {
  slice: number;
  blocks: DrawNode[];
  /** The slice goes on with the list of the slice before it. */
  continues?: boolean;
}

export interface DrawSlice {
  blocks: DrawNode[];
  continues: boolean;
}

export interface DrawPlan {
  steps: DrawStep[];
  weight: number;
}

/** Elements whose blocks a step can end between, and the blocks. */
const HOLDS_BLOCKS = new Set(["ul", "ol", "li", "blockquote", "table", "thead", "tbody", "tfoot", "section"]);
const BLOCKS = new Set([...HOLDS_BLOCKS, ...["p", "pre", "tr", "hr", "div", "h1", "h2", "h3", "h4", "h5", "h6"]]);

/** Thai and Lao, Burmese, Khmer. */
const isUnspaced = (code: number) =>
  (code >= 0x0e00 && code <= 0x0eff) || (code >= 0x1000 && code <= 0x109f) || (code >= 0x1780 && code <= 0x17ff);

/** How many characters of the scripts written without blanks the text holds. */
function unspaced(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i++) if (isUnspaced(text.charCodeAt(i))) count += 1;
  return count;
}

/** How many line breaks the text holds. */
function lineBreaks(text: string): number {
  let count = 0;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) count += 1;
  return count;
}

const tagOf = (node: DrawNode | null) => (node && typeof node.tagName === "string" ? node.tagName : "");

/**
 * What a node costs the browser itself: a list item is laid out with its marker and the marker's text;
 * the line breaks the parser leaves between blocks are not laid out at all (in code they are its lines).
 */
function ownWeight(node: DrawNode, inCode: boolean): number {
  if (tagOf(node) === "li") return 3;
  const between = node.type === "text" && !inCode && typeof node.value === "string" && /^\n\s*$/.test(node.value);
  return between ? 0 : 1;
}

/** A top-level block in document order: each node's own weight, and where a step may end before it. */
interface Walked {
  nodes: DrawNode[];
  weights: number[];
  mayEndBefore: boolean[];
  /** Each node's place in `nodes`, and the place after its last descendant. */
  start: Map<DrawNode, number>;
  end: Map<DrawNode, number>;
  weight: number;
}

/**
 * Walks a block in document order without recursion, however deep it is. Source positions are dropped on
 * the way: nothing draws them, and the tree is copied to the page.
 */
function walk(block: DrawNode): Walked {
  const walked: Walked = { nodes: [], weights: [], mayEndBefore: [], start: new Map(), end: new Map(), weight: 0 };
  type Entry = { node: DrawNode; parent: DrawNode | null; inCode: boolean } | { leaving: DrawNode };
  const pending: Entry[] = [{ node: block, parent: null, inCode: false }];
  while (pending.length > 0) {
    const entry = pending.pop()!;
    if ("leaving" in entry) {
      walked.end.set(entry.leaving, walked.nodes.length);
      continue;
    }
    const { node, parent, inCode } = entry;
    delete node.position;
    let weight = ownWeight(node, inCode);
    if (typeof node.value === "string") {
      weight += Math.floor(node.value.length / TEXT_PER_NODE) + Math.floor(unspaced(node.value) / WORDS_PER_NODE);
      if (inCode) weight += lineBreaks(node.value);
    }
    walked.start.set(node, walked.nodes.length);
    walked.nodes.push(node);
    walked.weights.push(weight);
    walked.mayEndBefore.push(node.type === "element" && BLOCKS.has(tagOf(node)) && HOLDS_BLOCKS.has(tagOf(parent)));
    walked.weight += weight;
    pending.push({ leaving: node });
    const children = node.children ?? [];
    const code = inCode || tagOf(node) === "pre";
    for (let i = children.length - 1; i >= 0; i--) pending.push({ node: children[i], parent: node, inCode: code });
  }
  return walked;
}

/** The drawing weight of a subtree. */
export const weightOf = (node: DrawNode): number => walk(node).weight;

/** The block as drawn up to (not including) the node at place `cut`: whole subtrees kept, the rest copied. */
function prefix(node: DrawNode, cut: number, walked: Walked): DrawNode {
  if (walked.end.get(node)! <= cut || !node.children) return node;
  const children = node.children.filter((child) => walked.start.get(child)! < cut);
  return { ...node, children: children.map((child) => prefix(child, cut, walked)) };
}

/**
 * Where a heavy block's steps end, and whether it can be drawn at all: no run between two places a step
 * may end at is heavier than PIECE_WEIGHT.
 */
function stepEnds(walked: Walked): number[] | null {
  const ends: number[] = [];
  let sinceEnd = 0;
  let sincePlace = 0;
  for (let i = 0; i < walked.nodes.length; i++) {
    if (walked.mayEndBefore[i]) {
      if (sinceEnd >= STEP_WEIGHT) {
        ends.push(i);
        sinceEnd = 0;
      }
      sincePlace = 0;
    }
    sinceEnd += walked.weights[i];
    sincePlace += walked.weights[i];
    if (sincePlace > PIECE_WEIGHT) return null;
  }
  return ends;
}

/**
 * A top-level list too heavy for one slice, cut by its items into lists that each fit one; an ordered
 * list's parts go on with its numbering. Null when it is no list, or one item alone is too heavy.
 */
function listParts(list: DrawNode, walked: Walked): DrawNode[] | null {
  const tag = tagOf(list);
  if (tag !== "ul" && tag !== "ol") return null;
  const properties = (list.properties ?? {}) as Record<string, unknown>;
  const first = typeof properties.start === "number" ? properties.start : 1;
  const parts: DrawNode[] = [];
  let run: DrawNode[] = [];
  let runWeight = walked.weights[0];
  let items = 0;
  let itemsBefore = 0;
  const endPart = () => {
    const numbered =
      tag === "ol" && parts.length > 0 ? { properties: { ...properties, start: first + itemsBefore } } : {};
    parts.push({ ...list, ...numbered, children: run });
  };
  for (const child of list.children ?? []) {
    let childWeight = 0;
    for (let i = walked.start.get(child)!; i < walked.end.get(child)!; i++) childWeight += walked.weights[i];
    if (walked.weights[0] + childWeight > BLOCK_WEIGHT) return null;
    if (runWeight + childWeight > BLOCK_WEIGHT) {
      endPart();
      run = [];
      runWeight = walked.weights[0];
      itemsBefore = items;
    }
    run.push(child);
    runWeight += childWeight;
    if (tagOf(child) === "li") items += 1;
  }
  endPart();
  return parts;
}

/** The steps that draw the top-level blocks, or null when the text is too heavy to draw. */
export function planOf(blocks: DrawNode[]): DrawPlan | null {
  const steps: DrawStep[] = [];
  let weight = 0;
  let light: DrawNode[] = [];
  let lightWeight = 0;
  let slices = 0;
  const endLight = () => {
    if (light.length > 0) steps.push({ slice: slices++, blocks: light });
    light = [];
    lightWeight = 0;
  };
  /** A heavy block in a slice of its own, drawn in steps. */
  const heavy = (block: DrawNode, walked: Walked, continues: boolean): boolean => {
    const ends = stepEnds(walked);
    if (!ends) return false;
    const slice = slices++;
    const drawn = continues ? { slice, continues } : { slice };
    for (const end of ends) steps.push({ ...drawn, blocks: [prefix(block, end, walked)] });
    steps.push({ ...drawn, blocks: [block] });
    return true;
  };
  for (const block of blocks) {
    const walked = walk(block);
    weight += walked.weight;
    if (weight > TREE_WEIGHT) return null;
    if (walked.weight <= STEP_WEIGHT) {
      if (lightWeight + walked.weight > STEP_WEIGHT) endLight();
      light.push(block);
      lightWeight += walked.weight;
      continue;
    }
    endLight();
    const parts = walked.weight > BLOCK_WEIGHT ? listParts(block, walked) : [block];
    if (!parts) return null;
    for (const [i, part] of parts.entries()) {
      if (!heavy(part, parts.length > 1 ? walk(part) : walked, i > 0)) return null;
    }
  }
  endLight();
  if (steps.length === 0) steps.push({ slice: 0, blocks: [] });
  return { steps, weight };
}

/** The slices on the page once the first `shown` steps are drawn. */
export function slicesAfter(steps: readonly DrawStep[], shown: number): DrawSlice[] {
  const slices: DrawSlice[] = [];
  for (let i = 0; i < Math.min(shown, steps.length); i++) {
    slices[steps[i].slice] = { blocks: steps[i].blocks, continues: steps[i].continues === true };
  }
  return slices;
}
