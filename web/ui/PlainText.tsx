// Message text that is not parsed: its paragraphs as written, line breaks kept. A long text is cut into
// pieces as far as they are put on the page, a run of them a step, so that the whole of any text comes on
// the page without one step holding the window; the runs out of view are skipped by the browser's layout.
import { memo, useContext, useEffect, useMemo, useState } from "react";
import { queueDraw } from "./drawQueue";
import { foldedStart, MessageFoldContext } from "./messageFold";
import { TextFrame } from "./TextFrame";

/** Longer text, or text of more paragraphs, is cut into pieces of at most PIECE characters and PIECE_LINES lines. */
const LONG_TEXT = 4000;
const MANY_PARAGRAPHS = 100;
const PIECE = 500;
const PIECE_LINES = 100;
/** Pieces a step puts on the page, in one run. */
export const PIECES_A_RUN = 20;
/** The line height the runs not yet laid out are taken to have. */
const LINE_PX = 21;
const CHARS_A_LINE = 80;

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

/** All of the text in pieces. */
export const piecesOf = (text: string) => piecesFrom(text, 0, Infinity).pieces;

/** A text cut as far as it is drawn: its runs of pieces, and where the text not yet cut starts. */
interface Cut {
  long: boolean;
  runs: string[][];
  end: number;
}

/** A short text of few paragraphs is cut into them at once; a long one a run at a time. */
function firstCut(text: string): Cut {
  const paragraphs = text.length > LONG_TEXT ? null : text.split(/\n[ \t]*\n/);
  if (paragraphs && paragraphs.length <= MANY_PARAGRAPHS) return { long: false, runs: [paragraphs], end: text.length };
  return { long: true, runs: [], end: 0 };
}

/** Cuts on until the cut holds `count` runs or the whole text. */
function cutTo(cut: Cut, text: string, count: number): void {
  while (cut.runs.length < count && cut.end < text.length) {
    const more = piecesFrom(text, cut.end, PIECES_A_RUN);
    cut.runs.push(more.pieces);
    cut.end = more.end;
  }
}

/** The height a run is given until it is laid out. */
function runHeight(pieces: readonly string[]): number {
  let lines = 0;
  for (const piece of pieces) {
    let breaks = 0;
    for (let at = piece.indexOf("\n"); at >= 0; at = piece.indexOf("\n", at + 1)) breaks += 1;
    lines += Math.max(breaks + 1, Math.ceil(piece.length / CHARS_A_LINE));
  }
  return lines * LINE_PX;
}

const Run = memo(function Run({ pieces, long }: { pieces: readonly string[]; long: boolean }) {
  const paragraphs = pieces.map((piece, i) => (
    <p key={i} className="md-plain" dir="auto">
      {piece}
    </p>
  ));
  if (!long) return paragraphs;
  return (
    <div className="md-plain-run" style={{ containIntrinsicBlockSize: `auto ${runHeight(pieces)}px` }}>
      {paragraphs}
    </div>
  );
});

export interface PlainTextProps {
  text: string;
  /** The text is the folded start of a longer one, cut already; without it, a long text folds itself. */
  cut?: boolean;
  /** It stands in for Markdown whose parse has not come yet. */
  pending?: boolean;
}

export function PlainText({ text, cut: given, pending = false }: PlainTextProps) {
  const fold = useContext(MessageFoldContext);
  const start = useMemo(() => (fold && given === undefined ? foldedStart(text) : null), [fold !== null, given, text]); // eslint-disable-line react-hooks/exhaustive-deps
  const shown = start !== null && !fold?.expanded ? start : text;
  const cut = useMemo(() => firstCut(shown), [shown]);
  // The runs drawn of the text shown; a text shown anew starts again with one.
  const [drawn, setDrawn] = useState({ text: shown, runs: 1 });
  const runs = drawn.text === shown ? drawn.runs : 1;
  if (drawn.text !== shown) setDrawn({ text: shown, runs });
  cutTo(cut, shown, runs);
  const more = runs < cut.runs.length || cut.end < shown.length;
  useEffect(() => {
    if (more) return queueDraw(() => setDrawn((d) => (d.text === shown ? { ...d, runs: d.runs + 1 } : d)));
  }, [more, runs, shown]);
  return (
    <TextFrame cut={given ?? start !== null} busy={more} pending={pending} className={cut.long ? "is-long" : undefined}>
      {cut.runs.slice(0, runs).map((pieces, i) => (
        <Run key={i} pieces={pieces} long={cut.long} />
      ))}
    </TextFrame>
  );
}
