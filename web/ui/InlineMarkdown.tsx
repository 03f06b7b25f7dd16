// One line of inline Markdown (a progress step): blocks flatten to their text, images vanish.
import { memo } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { normalizeEmphasis } from "./emphasis";
import { markdownComponents } from "./markdownComponents";
import { fitsMarkdown, remarkNestingLimit } from "./markdownLimits";

const REMARK_PLUGINS = [remarkGfm, remarkNestingLimit];
const INLINE_ELEMENTS = ["p", "strong", "em", "code", "del", "a"];
const INLINE_COMPONENTS: Components = { a: markdownComponents.a, p: ({ children }) => <>{children}</> };

export const InlineMarkdown = memo(function InlineMarkdown({ text }: { text: string }) {
  if (!fitsMarkdown(text)) return <>{text}</>;
  return (
    <ReactMarkdown
      remarkPlugins={REMARK_PLUGINS}
      components={INLINE_COMPONENTS}
      allowedElements={INLINE_ELEMENTS}
      unwrapDisallowed
      skipHtml
    >
      {normalizeEmphasis(text)}
    </ReactMarkdown>
  );
});
