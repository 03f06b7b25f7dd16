// How a parsed text is put on the page. Its top-level blocks are grouped in slices, each drawn as one
// piece of the page; each slice comes in steps that add about STEP_WEIGHT to what is drawn, so a long
// table grows by its rows, a list by its items and a code block by its lines, and a text of any size is
// drawn without one step holding the window. A list too heavy for one slice goes on in the slices after
// it. Only a piece that cannot be cut (a paragraph, a heading, a table row) is drawn whole, whatever it
// weighs.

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
 * - STEP_WEIGHT: what one step adds, unless a piece that cannot be cut is heavier;
 * - BLOCK_WEIGHT: the heaviest slice of a list, which is cut into slices by its items.
 */
export const TEXT_PER_NODE = 40;
export const WORDS_PER_NODE = 3;
export const STEP_WEIGHT = 200;
export const BLOCK_WEIGHT = 2000;
/** A code block is cut into runs of this many lines, so that it can grow by them. */
export const CODE_LINES_A_RUN = 40;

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
  /** What the steps draw, in all. */
  weight: number;
  /** What each step adds; the page draws at once as many as its budget takes. */
  stepWeights: number[];
}

/**
 * Block messages; the shortened start of a long one (its steps bounded, drawn at once); or one line of
 * inline Markdown (a progress step, without mentions or long words).
 */
export type MarkdownMode = "block" | "preview" | "inline";

/** A parsed text as the page gets it from the parser: the steps that draw it, or plain text. */
export type ParsedMarkdown = ({ kind: "tree" } & DrawPlan) | { kind: "plain" };

/** How many steps draw the text: none of a plain text. */
export const stepsOf = (parsed: ParsedMarkdown) => (parsed.kind === "tree" ? parsed.steps.length : 0);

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

/** Where each line break of the text stands. */
function lineBreaks(text: string): number[] {
  const at: number[] = [];
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) at.push(i);
  return at;
}

const tagOf = (node: DrawNode | null) => (node && typeof node.tagName === "string" ? node.tagName : "");
const isCodeOfBlock = (node: DrawNode, parent: DrawNode | null) => tagOf(node) === "code" && tagOf(parent) === "pre";

/** A long code block's text in runs of CODE_LINES_A_RUN lines, each a text node, so a step can end between. */
function cutCodeLines(code: DrawNode): void {
  const runs: DrawNode[] = [];
  for (const child of code.children ?? []) {
    const breaks = child.type === "text" && typeof child.value === "string" ? lineBreaks(child.value) : [];
    if (breaks.length <= CODE_LINES_A_RUN) {
      runs.push(child);
      continue;
    }
    const value = child.value!;
    let from = 0;
    for (let b = CODE_LINES_A_RUN - 1; b < breaks.length; b += CODE_LINES_A_RUN) {
      runs.push({ type: "text", value: value.slice(from, breaks[b] + 1) });
      from = breaks[b] + 1;
    }
    if (from < value.length) runs.push({ type: "text", value: value.slice(from) });
  }
  code.children = runs;
}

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
    if (isCodeOfBlock(node, parent)) cutCodeLines(node);
    let weight = ownWeight(node, inCode);
    if (typeof node.value === "string") {
      weight += Math.floor(node.value.length / TEXT_PER_NODE) + Math.floor(unspaced(node.value) / WORDS_PER_NODE);
      if (inCode) weight += lineBreaks(node.value).length;
    }
    const betweenBlocks = node.type === "element" && BLOCKS.has(tagOf(node)) && HOLDS_BLOCKS.has(tagOf(parent));
    const betweenLines = inCode && node.type === "text" && parent !== null && parent.children?.[0] !== node;
    walked.start.set(node, walked.nodes.length);
    walked.nodes.push(node);
    walked.weights.push(weight);
    walked.mayEndBefore.push(betweenBlocks || betweenLines);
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

/** Where a heavy block's steps end: at the first place a step may end once a step's weight is drawn. */
function stepEnds(walked: Walked): number[] {
  const ends: number[] = [];
  let sinceEnd = 0;
  for (let i = 0; i < walked.nodes.length; i++) {
    if (walked.mayEndBefore[i] && sinceEnd >= STEP_WEIGHT) {
      ends.push(i);
      sinceEnd = 0;
    }
    sinceEnd += walked.weights[i];
  }
  return ends;
}

/** What the nodes from place `from` up to `to` weigh. */
function weightBetween(walked: Walked, from: number, to: number): number {
  let sum = 0;
  for (let i = from; i < to; i++) sum += walked.weights[i];
  return sum;
}

/**
 * A top-level list too heavy for one slice, cut by its items into lists of about BLOCK_WEIGHT each (an
 * item heavier than that stands alone); an ordered list's parts go on with its numbering. Any other
 * block stands whole.
 */
function partsOf(list: DrawNode, walked: Walked): DrawNode[] {
  const tag = tagOf(list);
  if (walked.weight <= BLOCK_WEIGHT || (tag !== "ul" && tag !== "ol")) return [list];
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
    const childWeight = weightBetween(walked, walked.start.get(child)!, walked.end.get(child)!);
    if (run.length > 0 && runWeight + childWeight > BLOCK_WEIGHT) {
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

/**
 * The steps that draw the top-level blocks, as far as `maxWeight` (a shortened start draws the steps that
 * reach it, and at least one).
 */
export function planOf(blocks: DrawNode[], maxWeight = Infinity): DrawPlan {
  const plan: DrawPlan = { steps: [], weight: 0, stepWeights: [] };
  let light: DrawNode[] = [];
  let lightWeight = 0;
  const full = () => plan.weight + lightWeight >= maxWeight;
  const add = (step: DrawStep, weight: number) => {
    plan.steps.push(step);
    plan.stepWeights.push(weight);
    plan.weight += weight;
  };
  let slices = 0;
  const endLight = () => {
    if (light.length > 0) add({ slice: slices++, blocks: light }, lightWeight);
    light = [];
    lightWeight = 0;
  };
  /** A heavy block in a slice of its own, drawn in steps. */
  const heavy = (block: DrawNode, walked: Walked, continues: boolean) => {
    const slice = slices++;
    const drawn = continues ? { slice, continues } : { slice };
    let from = 0;
    for (const end of [...stepEnds(walked), walked.nodes.length]) {
      if (full()) return;
      const blocks = [end === walked.nodes.length ? block : prefix(block, end, walked)];
      add({ ...drawn, blocks }, weightBetween(walked, from, end));
      from = end;
    }
  };
  for (const block of blocks) {
    if (full()) break;
    const walked = walk(block);
    if (walked.weight <= STEP_WEIGHT) {
      if (lightWeight + walked.weight > STEP_WEIGHT) endLight();
      light.push(block);
      lightWeight += walked.weight;
      continue;
    }
    endLight();
    const parts = partsOf(block, walked);
    for (const [i, part] of parts.entries()) heavy(part, parts.length > 1 ? walk(part) : walked, i > 0);
  }
  endLight();
  if (plan.steps.length === 0) add({ slice: 0, blocks: [] }, 0);
  return plan;
}

/** The slices on the page once the first `shown` steps are drawn. */
export function slicesAfter(steps: readonly DrawStep[], shown: number): DrawSlice[] {
  const slices: DrawSlice[] = [];
  for (let i = 0; i < Math.min(shown, steps.length); i++) {
    slices[steps[i].slice] = { blocks: steps[i].blocks, continues: steps[i].continues === true };
  }
  return slices;
}
