// One line of inline Markdown (a progress step): blocks flatten to their text, images vanish. Until its
// parse comes, the line shows as written.
import { memo } from "react";
import type { Components } from "react-markdown";
import { markdownComponents } from "./markdownComponents";
import { slicesAfter } from "./markdownPlan";
import { MarkdownSlice } from "./MarkdownSlice";
import { useParsedMarkdown } from "./useParsedMarkdown";

const INLINE_COMPONENTS: Components = { a: markdownComponents.a, p: ({ children }) => <>{children}</> };

export const InlineMarkdown = memo(function InlineMarkdown({ text }: { text: string }) {
  const { result, shown } = useParsedMarkdown(text, "inline");
  if (result?.kind !== "tree") return <>{text}</>;
  return slicesAfter(result.steps, shown).map(({ blocks }, i) => (
    <MarkdownSlice key={i} blocks={blocks} components={INLINE_COMPONENTS} />
  ));
});
