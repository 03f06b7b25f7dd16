// Message text as Markdown: GitHub tables, strikethrough, task lists and autolinks, @handles marked,
// raw HTML skipped, and the library's URL filter left on. Parsed off the script thread and drawn a
// slice at a time; text that cannot be drawn within the bounds shows as plain text.
import { memo } from "react";
import { markdownComponents } from "./markdownComponents";
import { MarkdownSlice } from "./MarkdownSlice";
import { PlainText } from "./PlainText";
import { useParsedMarkdown } from "./useParsedMarkdown";

export const Markdown = memo(function Markdown({ text }: { text: string }) {
  const { result, shown } = useParsedMarkdown(text, "block");
  if (result?.kind === "plain") return <PlainText text={text} />;
  const slices = result ? result.slices.slice(0, shown) : [];
  return (
    <div className="md" aria-busy={slices.length < (result?.slices.length ?? 1) ? true : undefined}>
      {slices.map((blocks, i) => (
        <MarkdownSlice key={i} blocks={blocks} components={markdownComponents} />
      ))}
    </div>
  );
});
