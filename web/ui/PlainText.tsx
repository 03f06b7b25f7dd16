// Message text that is not parsed: its paragraphs as written, line breaks kept. A long text is cut into
// pieces that are put on the page a few at a time as its end comes into view, and that the browser lays
// out only once they are in view, so its size costs nothing off screen.
import { useEffect, useMemo, useRef, useState } from "react";
import { queueDraw } from "./drawQueue";

/** Longer text, or text of more paragraphs, is cut into pieces of at most PIECE characters and PIECE_LINES lines. */
const LONG_TEXT = 4000;
const MANY_PARAGRAPHS = 100;
const PIECE = 500;
const PIECE_LINES = 100;
/** Pieces put on the page at first, and each time the last of them comes near the view. */
const PIECES_AT_ONCE = 8;
/** How far below the view the end of the drawn pieces asks for more. */
const AHEAD = "1200px";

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

function splitText(text: string): { long: boolean; pieces: string[] } {
  const paragraphs = text.length > LONG_TEXT ? null : text.split(/\n[ \t]*\n/);
  const long = paragraphs === null || paragraphs.length > MANY_PARAGRAPHS;
  return { long, pieces: long ? piecesOf(text) : paragraphs };
}

/** How many pieces are on the page: all of them where nothing can tell when the end comes into view. */
function usePiecesShown(count: number) {
  const canWatch = typeof IntersectionObserver !== "undefined";
  const [shown, setShown] = useState(canWatch ? PIECES_AT_ONCE : Infinity);
  const endRef = useRef<HTMLSpanElement>(null);
  const more = shown < count;
  useEffect(() => {
    const end = endRef.current;
    if (!more || !end) return;
    let cancelDraw: (() => void) | null = null;
    const observer = new IntersectionObserver(
      (entries) => {
        if (cancelDraw || !entries.some((e) => e.isIntersecting)) return;
        cancelDraw = queueDraw(() => setShown((n) => n + PIECES_AT_ONCE));
      },
      { rootMargin: `0px 0px ${AHEAD} 0px` },
    );
    observer.observe(end);
    return () => {
      observer.disconnect();
      cancelDraw?.();
    };
  }, [more, shown]);
  return { shown, endRef: more ? endRef : null };
}

export function PlainText({ text }: { text: string }) {
  const { long, pieces } = useMemo(() => splitText(text), [text]);
  const { shown, endRef } = usePiecesShown(pieces.length);
  return (
    <div className={long ? "md is-long" : "md"}>
      {pieces.slice(0, shown).map((piece, i) => (
        <p key={i} className="md-plain">
          {piece}
        </p>
      ))}
      {endRef && <span ref={endRef} className="md-more" aria-hidden="true" />}
    </div>
  );
}
