// Message text that is not parsed: its paragraphs as written, line breaks kept. A long text is cut into
// pieces only as far as they are put on the page, a few at a time as its end comes into view, so its
// size costs nothing before it is read; and no more of it than a window lays out in good time is shown.
import { useCallback, useMemo, useState } from "react";
import { formatCount } from "./format";
import { useMoreNearView } from "./nearView";

/** Longer text, or text of more paragraphs, is cut into pieces of at most PIECE characters and PIECE_LINES lines. */
const LONG_TEXT = 4000;
const MANY_PARAGRAPHS = 100;
const PIECE = 500;
const PIECE_LINES = 100;
/** Pieces put on the page each time the last of them comes near the view. */
const PIECES_AT_ONCE = 8;
/**
 * At most this many characters and lines of a text are shown. A view that stays at the bottom of a
 * timeline keeps the end of the newest text in view, so all of that text is drawn: past these a window
 * takes seconds to draw it, and each later layout of the page is slower for it.
 */
export const SHOWN_CHARS = 200_000;
export const SHOWN_LINES = 20_000;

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
 * The text from `from` on in pieces that end at line breaks (each piece a block, so the break itself is
 * dropped), at most `max` of them, and where the text after them starts. Each line break is looked for
 * once, so a long line cut into many pieces is read once too; and only as far as the pieces asked for.
 */
export function piecesFrom(text: string, from: number, max: number): { pieces: string[]; end: number } {
  const pieces: string[] = [];
  let start = from;
  let lines = 0;
  let newline = -2; // the next line break at or after `at` once looked for; -1: there is none
  for (let at = from; at < text.length && pieces.length < max;) {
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
  if (pieces.length < max && (start < text.length || (from === 0 && pieces.length === 0))) {
    pieces.push(text.slice(start));
    start = text.length;
  }
  return { pieces, end: start };
}

/** Where the part of the text that is shown ends: within SHOWN_CHARS, before its SHOWN_LINES-th line break. */
function shownEnd(text: string): number {
  let end = Math.min(text.length, SHOWN_CHARS);
  if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) end--;
  let newline = -1;
  for (let lines = 0; lines < SHOWN_LINES; lines++) {
    newline = text.indexOf("\n", newline + 1);
    if (newline < 0 || newline >= end) return end;
  }
  return newline;
}

/** All of the text in pieces. */
export const piecesOf = (text: string) => piecesFrom(text, 0, Infinity).pieces;

interface Cut {
  long: boolean;
  /** The part of the text that is shown. */
  shown: string;
  /** How many characters after it are left out. */
  left: number;
  pieces: string[];
  /** Where the text not yet cut starts. */
  end: number;
}

/** A short text of few paragraphs is cut into them at once; a long one only as far as it is shown. */
function firstCut(text: string): Cut {
  const paragraphs = text.length > LONG_TEXT ? null : text.split(/\n[ \t]*\n/);
  if (paragraphs && paragraphs.length <= MANY_PARAGRAPHS) {
    return { long: false, shown: text, left: 0, pieces: paragraphs, end: text.length };
  }
  const end = shownEnd(text);
  return { long: true, shown: text.slice(0, end), left: text.length - end, pieces: [], end: 0 };
}

/** Cuts on until the cut holds `count` pieces or the whole of what is shown. */
function cutTo(cut: Cut, count: number): void {
  const text = cut.shown;
  if (cut.pieces.length >= count || cut.end >= text.length) return;
  const more = piecesFrom(text, cut.end, count - cut.pieces.length);
  for (const piece of more.pieces) cut.pieces.push(piece);
  cut.end = more.end;
}

export function PlainText({ text }: { text: string }) {
  const cut = useMemo(() => firstCut(text), [text]);
  // All of it where nothing can tell when the end comes into view. A long text starts with one piece: a
  // page of rows drawn at once then costs little, and the rest comes in queued draws as it is near.
  const [shown, setShown] = useState(() =>
    typeof IntersectionObserver === "undefined" ? Infinity : cut.long ? 1 : PIECES_AT_ONCE,
  );
  cutTo(cut, shown);
  const more = shown < cut.pieces.length || cut.end < cut.shown.length;
  const showMore = useCallback(() => setShown((n) => n + PIECES_AT_ONCE), []);
  const { endRef } = useMoreNearView(more, shown, showMore);
  return (
    <div className={cut.long ? "md is-long" : "md"}>
      {cut.pieces.slice(0, shown).map((piece, i) => (
        <p key={i} className="md-plain">
          {piece}
        </p>
      ))}
      {endRef && <span ref={endRef} className="md-more" aria-hidden="true" />}
      {!more && cut.left > 0 && (
        <p className="md-cut">
          The rest of this message, {formatCount(cut.left)} more characters, is too long to show.
        </p>
      )}
    </div>
  );
}
