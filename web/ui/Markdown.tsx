// Message text as Markdown: GitHub tables, strikethrough, task lists and autolinks, @handles marked,
// raw HTML skipped, and the library's URL filter left on. Memoised per text.
import { memo } from "react";
import ReactMarkdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { normalizeEmphasis } from "./emphasis";
import { markdownComponents } from "./markdownComponents";
import { fitsMarkdown, remarkNestingLimit } from "./markdownLimits";
import { remarkLongWords } from "./longWords";
import { remarkMentions } from "./mentions";
import { PlainText } from "./PlainText";

const REMARK_PLUGINS = [remarkGfm, remarkNestingLimit, remarkMentions, remarkLongWords];

export const Markdown = memo(function Markdown({ text }: { text: string }) {
  if (!fitsMarkdown(text)) return <PlainText text={text} />;
  return (
    <div className="md">
      <ReactMarkdown remarkPlugins={REMARK_PLUGINS} components={markdownComponents} skipHtml>
        {normalizeEmphasis(text)}
      </ReactMarkdown>
    </div>
  );
});
