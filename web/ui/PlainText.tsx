// Message text that is not parsed: its paragraphs as written, line breaks kept. A long text is cut into
// pieces that the browser lays out only once they come into view, so its size costs nothing off screen.

/** Longer text, or text of more paragraphs, is cut into pieces of at most PIECE characters and PIECE_LINES lines. */
const LONG_TEXT = 4000;
const MANY_PARAGRAPHS = 100;
const PIECE = 500;
const PIECE_LINES = 100;

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

/**
 * Where to cut a line too long for one piece: after its last blank in reach, else anywhere but in a pair.
 * Only the piece's own reach is searched, so a text without blanks costs no more than one with them.
 */
function cutPoint(text: string, start: number): number {
  const blank = text.slice(start, start + PIECE).lastIndexOf(" ");
  if (blank >= 0) return start + blank + 1;
  return isHighSurrogate(text.charCodeAt(start + PIECE - 1)) ? start + PIECE - 1 : start + PIECE;
}

/**
 * The text in pieces that end at line breaks (each piece a block, so the break itself is dropped). Each
 * line break is looked for once, so a long line cut into many pieces is read once too.
 */
export function piecesOf(text: string): string[] {
  const pieces: string[] = [];
  let start = 0;
  let lines = 0;
  let newline = -2; // the next line break at or after `at` once looked for; -1: there is none
  for (let at = 0; at < text.length;) {
    if (newline !== -1 && newline < at) newline = text.indexOf("\n", at);
    const end = newline < 0 ? text.length : newline;
    if (end - start > PIECE) {
      if (at > start) pieces.push(text.slice(start, at - 1));
      else pieces.push(text.slice(start, (at = cutPoint(text, start))));
      start = at;
      lines = 0;
      continue;
    }
    at = end + 1;
    if (++lines === PIECE_LINES && newline >= 0) {
      pieces.push(text.slice(start, end));
      start = at;
      lines = 0;
    }
  }
  if (start < text.length || pieces.length === 0) pieces.push(text.slice(start));
  return pieces;
}

export function PlainText({ text }: { text: string }) {
  const paragraphs = text.length > LONG_TEXT ? null : text.split(/\n[ \t]*\n/);
  const long = paragraphs === null || paragraphs.length > MANY_PARAGRAPHS;
  const pieces = long ? piecesOf(text) : paragraphs;
  return (
    <div className={long ? "md is-long" : "md"}>
      {pieces.map((piece, i) => (
        <p key={i} className="md-plain">
          {piece}
        </p>
      ))}
    </div>
  );
}
