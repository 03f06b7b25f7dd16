// Message text that is not parsed: its paragraphs as written, line breaks kept.
export function PlainText({ text }: { text: string }) {
  return (
    <>
      {text.split(/\n[ \t]*\n/).map((paragraph, i) => (
        <p key={i} className="md-plain">
          {paragraph}
        </p>
      ))}
    </>
  );
}
