// Message text as Markdown: GitHub tables, strikethrough, task lists and autolinks, @handles marked,
// raw HTML skipped, and the library's URL filter left on. Parsed in the client's worker; a long text in a
// timeline shows its folded start until it is unfolded, and while the whole waits for its parse.
import { memo, useContext, useMemo } from "react";
import { markdownComponents } from "./markdownComponents";
import { slicesAfter } from "./markdownPlan";
import { MarkdownSlice } from "./MarkdownSlice";
import { MARKDOWN_CHAR_LIMIT } from "./markdownParser";
import { foldedStart, MessageFoldContext } from "./messageFold";
import { PlainText } from "./PlainText";
import { TextFrame } from "./TextFrame";
import { useParsedMarkdown, type ParsedMarkdownView } from "./useParsedMarkdown";

export const Markdown = memo(function Markdown({ text }: { text: string }) {
  // Longer text is not parsed at all, folded or not: it shows the same either way.
  if (text.length > MARKDOWN_CHAR_LIMIT) return <PlainText text={text} />;
  return <ParsedText text={text} />;
});

function ParsedText({ text }: { text: string }) {
  const fold = useContext(MessageFoldContext);
  const start = useMemo(() => (fold ? foldedStart(text) : null), [fold !== null, text]); // eslint-disable-line react-hooks/exhaustive-deps
  const cut = start !== null;
  const folded = cut && !fold?.expanded;
  const whole = useParsedMarkdown(folded ? null : text, "block");
  // The folded start stands in for the whole while that is parsed.
  const preview = useParsedMarkdown(cut && (folded || !whole.result) ? start : null, "preview");
  const drawn: ParsedMarkdownView = folded || (!whole.result && preview.result) ? preview : whole;
  const shownText = drawn === preview ? start! : text;
  const result = drawn.result;

  if (result?.kind === "plain") return <PlainText text={text} />;
  if (!result) return <PlainText text={shownText} cut={cut} pending />;
  const slices = slicesAfter(result.steps, drawn.shown);
  return (
    <TextFrame cut={cut} busy={drawn.busy || (drawn === preview && !folded)}>
      {slices.map(({ blocks, continues }, i) => (
        <div key={i} className={continues ? "md-slice is-continued" : "md-slice"}>
          <MarkdownSlice blocks={blocks} components={markdownComponents} />
        </div>
      ))}
    </TextFrame>
  );
}
