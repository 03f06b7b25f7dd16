// Message Markdown parsed into the tree the page draws: the same parser and plugins the renderer uses,
// run where the page's script thread does not wait for them (a worker of the client's own), with the
// steps that put it on the page (markdownPlan.ts).
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { normalizeEmphasis } from "./emphasis";
import { remarkLongWords } from "./longWords";
import { remarkNestingLimit } from "./markdownLimits";
import { planOf, type DrawNode, type DrawPlan } from "./markdownPlan";
import { remarkMentions } from "./mentions";

/** Block messages, or one line of inline Markdown (a progress step, without mentions or long words). */
export type MarkdownMode = "block" | "inline";

export type ParsedMarkdown = ({ kind: "tree" } & DrawPlan) | { kind: "plain" };

/** How many steps draw the text: none while it is parsed, none of a plain text. */
export const stepsOf = (parsed: ParsedMarkdown) => (parsed.kind === "tree" ? parsed.steps.length : 0);

const PLUGINS = {
  block: [remarkGfm, remarkNestingLimit, remarkMentions, remarkLongWords],
  inline: [remarkGfm, remarkNestingLimit],
};
// Raw HTML passes into the tree as such, as in the renderer, which skips it when it draws.
const processors = {
  block: unified().use(remarkParse).use(PLUGINS.block).use(remarkRehype, { allowDangerousHtml: true }).freeze(),
  inline: unified().use(remarkParse).use(PLUGINS.inline).use(remarkRehype, { allowDangerousHtml: true }).freeze(),
};

/** The text parsed, with the steps that draw it; plain text when it cannot be drawn within the bounds. */
export function parseMarkdown(text: string, mode: MarkdownMode): ParsedMarkdown {
  const processor = processors[mode];
  const tree = processor.runSync(processor.parse(normalizeEmphasis(text))) as unknown as DrawNode;
  const plan = planOf(tree.children ?? []);
  return plan ? { kind: "tree", ...plan } : { kind: "plain" };
}
