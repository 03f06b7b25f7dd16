// Drawing an already parsed piece of Markdown through the renderer, so that HTML is skipped, every link
// target passes its URL filter and elements take the client's overrides, exactly as for text it parses.
import { memo } from "react";
import ReactMarkdown, { type Options } from "react-markdown";
import type { DrawNode } from "./markdownPlan";

type SliceOptions = Pick<Options, "components" | "allowedElements" | "unwrapDisallowed">;

/** A rehype plugin that puts the given blocks in place of the renderer's own (empty) tree. */
const treeOf = (blocks: DrawNode[]) => () => () => ({ type: "root", children: [...blocks] });

export const MarkdownSlice = memo(function MarkdownSlice({
  blocks,
  ...options
}: SliceOptions & { blocks: DrawNode[] }) {
  return (
    <ReactMarkdown {...options} rehypePlugins={[treeOf(blocks)]} skipHtml>
      {""}
    </ReactMarkdown>
  );
});
