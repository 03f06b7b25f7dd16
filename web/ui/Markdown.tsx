// Message text as Markdown: GitHub tables, strikethrough, task lists and autolinks, @handles marked,
// raw HTML skipped, and the library's URL filter left on. Parsed off the script thread and drawn a
// slice at a time as the reader comes near it; text that cannot be drawn within the bounds shows as plain
// text.
import { memo } from "react";
import { markdownComponents } from "./markdownComponents";
import { slicesAfter } from "./markdownPlan";
import { MarkdownSlice } from "./MarkdownSlice";
import { PlainText } from "./PlainText";
import { useParsedMarkdown } from "./useParsedMarkdown";

export const Markdown = memo(function Markdown({ text }: { text: string }) {
  const { result, shown, busy, endRef } = useParsedMarkdown(text, "block");
  if (result?.kind === "plain") return <PlainText text={text} />;
  const slices = result ? slicesAfter(result.steps, shown) : [];
  return (
    <div className="md" aria-busy={busy || undefined}>
      {slices.map(({ blocks, continues }, i) => (
        <div key={i} className={continues ? "md-slice is-continued" : "md-slice"}>
          <MarkdownSlice blocks={blocks} components={markdownComponents} />
        </div>
      ))}
      {endRef && <span ref={endRef} className="md-more" aria-hidden="true" />}
    </div>
  );
});
