// A linear estimate, made before parsing, of what a message's Markdown costs to parse and draw. The
// parser takes time per block and per container level on each line, and far more for marks that look
// for their partner across a paragraph (emphasis, brackets, backticks, tags): that work grows with the
// marks times the paragraph's length. Tables are drawn with as many cells a row as their header has, and
// a link reference copies its definition into every use. Where the reading is unsure the estimate takes
// the dearer one: a paragraph is taken to end only where it surely ends.

export interface MarkdownCounts {
  /** Characters outside fenced code, and inside it: code is drawn as it stands, far more cheaply. */
  chars: number;
  code: number;
  lines: number;
  /** Quote and list markers opening the lines: containers the parser checks on each line. */
  markers: number;
  /** Markers that open a container: every list marker, and quote markers beyond the line before's. */
  opens: number;
  /** Paragraphs, items and headings: the places where a paragraph surely begins. */
  blocks: number;
  /** Emphasis runs, brackets, backtick runs, angle brackets and other marks outside code. */
  marks: number;
  /** Each paragraph's marks times its length. */
  spans: number;
  /** Table cells, each row padded to its table's columns, or as many as it has when more. */
  cells: number;
  /** Link uses times the longest definition line. */
  copies: number;
}

const SPACE = 32;
const TAB = 9;
const GT = 62;
const HASH = 35;
const BACKTICK = 96;
const TILDE = 126;
const PIPE = 124;
const DASH = 45;
const COLON = 58;
const OPEN_BRACKET = 91;
const CLOSE_BRACKET = 93;

const isSpace = (code: number) => code === SPACE || code === TAB;
const isDigit = (code: number) => code >= 48 && code <= 57;
const isBullet = (code: number) => code === DASH || code === 42 || code === 43;
/** Marks: emphasis, strikethrough, brackets, code, tags, escapes, entities and handles. */
const MARKS = new Set([42, 95, TILDE, OPEN_BRACKET, CLOSE_BRACKET, BACKTICK, 60, 33, 38, 92, 64]);
/** Marks whose runs count once: an emphasis or code delimiter is a run of its character. */
const RUNS = new Set([42, 95, TILDE, BACKTICK]);
/** Marks that look for a partner across their paragraph. */
const SEEKING = new Set([42, 95, TILDE, OPEN_BRACKET, CLOSE_BRACKET, BACKTICK, 60]);

interface OrderedItem {
  delimiter: number;
  quotes: number;
  indent: number;
}

interface LineStart {
  /** Quote markers before the first list marker, and in all. */
  quotes: number;
  allQuotes: number;
  markers: number;
  /** Blanks before the first marker or the content. */
  indent: number;
  /** Blanks before the first list marker, after its quotes. */
  listIndent: number;
  /** The first list marker: a bullet character, or the delimiter of an ordered one, or 0. */
  list: number;
  /** The first list marker is exactly "1." or "1)". */
  listIsOne: boolean;
  /** Where the line's content starts, after all markers and blanks, and the blanks before it. */
  content: number;
  contentIndent: number;
}

/** The end of a list marker starting at `i` ("-", "*", "+", "1." to "123456789)"), or -1. */
function listMarkerEnd(text: string, i: number, end: number): number {
  const code = text.charCodeAt(i);
  let after = -1;
  if (isBullet(code)) after = i + 1;
  else if (isDigit(code)) {
    let j = i;
    while (j < end && j - i < 9 && isDigit(text.charCodeAt(j))) j++;
    const delimiter = text.charCodeAt(j);
    if (delimiter === 46 || delimiter === 41) after = j + 1;
  }
  return after > 0 && (after === end || isSpace(text.charCodeAt(after))) ? after : -1;
}

// Markers count only where they can open a container: at most 3 blanks before each (after the one
// blank a marker takes); deeper ones are the content of the container before them.
function readLineStart(text: string, at: number, end: number): LineStart {
  const start: LineStart = {
    quotes: 0,
    allQuotes: 0,
    markers: 0,
    indent: 0,
    listIndent: 0,
    list: 0,
    listIsOne: false,
    content: end,
    contentIndent: 0,
  };
  let i = at;
  for (;;) {
    let blanks = 0;
    while (i < end && isSpace(text.charCodeAt(i))) {
      blanks += text.charCodeAt(i) === TAB ? 4 : 1;
      i++;
    }
    const relative = start.markers === 0 ? blanks : blanks - 1;
    if (start.markers === 0) start.indent = blanks;
    if (i < end && relative <= 3) {
      if (text.charCodeAt(i) === GT) {
        if (start.list === 0) start.quotes++;
        start.allQuotes++;
        start.markers++;
        i++;
        continue;
      }
      const after = listMarkerEnd(text, i, end);
      if (after > 0) {
        if (start.list === 0) {
          start.list = text.charCodeAt(after - 1);
          start.listIndent = Math.max(0, relative);
          start.listIsOne = after - i === 2 && text.charCodeAt(i) === 49;
        }
        start.markers++;
        i = after;
        continue;
      }
    }
    start.content = i;
    start.contentIndent = Math.max(0, relative);
    return start;
  }
}

/** An ordered item that follows an item of the same list: it may start at any number. */
function continuesList(previous: OrderedItem | null, line: LineStart): boolean {
  return (
    previous !== null &&
    previous.delimiter === line.list &&
    previous.quotes === line.quotes &&
    line.listIndent <= previous.indent
  );
}

/** A fence opening at the very start of a line, outside every container: its character and length. */
function fenceAt(text: string, at: number, end: number): { char: number; length: number } | null {
  const char = text.charCodeAt(at);
  if (char !== BACKTICK && char !== TILDE) return null;
  let i = at;
  while (i < end && text.charCodeAt(i) === char) i++;
  if (i - at < 3) return null;
  if (char === BACKTICK && text.slice(i, end).includes("`")) return null;
  return { char, length: i - at };
}

/** Where the line from `at` ends: at a line feed, a carriage return, or the end of the text. */
function lineEnd(text: string, at: number): number {
  let i = at;
  while (i < text.length && text.charCodeAt(i) !== 10 && text.charCodeAt(i) !== 13) i++;
  return i;
}

function closesFence(text: string, at: number, end: number, fence: { char: number; length: number }): boolean {
  let i = at;
  while (i < end && i - at < 3 && text.charCodeAt(i) === SPACE) i++;
  const run = i;
  while (i < end && text.charCodeAt(i) === fence.char) i++;
  if (i - run < fence.length) return false;
  while (i < end && isSpace(text.charCodeAt(i))) i++;
  return i === end;
}

/** The columns of a table delimiter row ("|---|:-:|"), or 0 when the line is none. */
function delimiterColumns(text: string, at: number, end: number): number {
  let columns = 0;
  let pipes = 0;
  let inDashes = false;
  for (let i = at; i < end; i++) {
    const code = text.charCodeAt(i);
    if (code === DASH) {
      if (!inDashes) columns++;
      inDashes = true;
    } else if (code === PIPE) {
      pipes++;
      inDashes = false;
    } else if (code !== COLON && !isSpace(code)) return 0;
  }
  return pipes > 0 ? columns : 0;
}

function isHeading(text: string, at: number, end: number): boolean {
  let i = at;
  while (i < end && text.charCodeAt(i) === HASH) i++;
  return i > at && i - at <= 6 && (i === end || isSpace(text.charCodeAt(i)));
}

function isDefinition(text: string, at: number, end: number): boolean {
  return text.charCodeAt(at) === OPEN_BRACKET && text.slice(at, end).includes("]:");
}

export function markdownCounts(text: string): MarkdownCounts {
  const counts: MarkdownCounts = {
    chars: text.length,
    code: 0,
    lines: 0,
    markers: 0,
    opens: 0,
    blocks: 0,
    marks: 0,
    spans: 0,
    cells: 0,
    copies: 0,
  };
  let groupMarks = 0;
  let groupLength = 0;
  let fence: { char: number; length: number } | null = null;
  // An HTML block may hold a line that looks like a fence: after one may have begun, fences count as text.
  let htmlSeen = false;
  let columns = 0;
  let uses = 0;
  let longestDefinition = 0;
  // Where an ordered list may start at any number (the start of the text, or after a break), and the
  // ordered item the previous line began, whose siblings may follow at any number.
  let afterBreak = true;
  let quotesBefore = 0;
  let ordered: OrderedItem | null = null;

  const endGroup = () => {
    counts.spans += groupMarks * groupLength;
    groupMarks = 0;
    groupLength = 0;
  };

  let end: number;
  for (let at = 0; at <= text.length; at = end + (text.startsWith("\r\n", end) ? 2 : 1)) {
    end = lineEnd(text, at);
    counts.lines++;
    if (fence) {
      if (closesFence(text, at, end, fence)) fence = null;
      counts.code += end - at;
      continue;
    }
    const opened = htmlSeen ? null : fenceAt(text, at, end);
    if (opened) {
      endGroup();
      fence = opened;
      columns = 0;
      quotesBefore = 0;
      afterBreak = true;
      ordered = null;
      continue;
    }

    const line = readLineStart(text, at, end);
    counts.markers += line.markers + Math.floor(line.indent / 2);
    counts.opens += line.markers - line.allQuotes + Math.max(0, line.allQuotes - quotesBefore);
    quotesBefore = line.allQuotes;
    const blank = line.content === end;
    // Only blanks and quote markers: the paragraph ends.
    if (blank && line.list === 0) {
      endGroup();
      columns = 0;
      afterBreak = true;
      ordered = null;
      continue;
    }

    let startsItem = false;
    if (line.list !== 0 && !blank && line.listIndent <= 3) {
      startsItem = isBullet(line.list) || line.listIsOne || afterBreak || continuesList(ordered, line);
    }
    ordered =
      startsItem && !isBullet(line.list)
        ? { delimiter: line.list, quotes: line.quotes, indent: line.listIndent }
        : null;
    const heading = !blank && line.contentIndent <= 3 && isHeading(text, line.content, end);
    if (startsItem || heading || afterBreak) {
      endGroup();
      counts.blocks++;
    }
    afterBreak = false;
    if (text.charCodeAt(line.content) === 60) htmlSeen = true;

    const tableColumns = delimiterColumns(text, line.content, end);
    if (tableColumns > 0) columns = Math.max(columns, tableColumns);

    if (isDefinition(text, line.content, end)) longestDefinition = Math.max(longestDefinition, end - at);
    let previous = -1;
    let pipes = 0;
    for (let i = line.content; i < end; i++) {
      const code = text.charCodeAt(i);
      if (code === PIPE) pipes++;
      if (code === CLOSE_BRACKET) uses++;
      // A literal link starts at "www." or "://".
      if ((code === 119 && text.startsWith("www.", i)) || (code === COLON && text.startsWith("://", i))) counts.marks++;
      if (MARKS.has(code) && (code !== previous || !RUNS.has(code))) {
        counts.marks++;
        if (SEEKING.has(code)) groupMarks++;
      }
      previous = code;
    }
    // A row of more cells than its header still has each of them read.
    if (columns > 0) counts.cells += Math.max(columns, pipes + 1);
    groupLength += end - at + 1;
    if (heading) endGroup();
  }
  endGroup();
  counts.chars -= counts.code;
  counts.copies = uses * longestDefinition;
  return counts;
}

// What a unit of each count costs, in milliseconds of the page's script thread, measured in Chromium
// (benchmarks/markdown_bound.mjs) and rounded up; and what any message costs.
const FIXED_COST = 5;
const UNIT_COST: Record<keyof MarkdownCounts, number> = {
  chars: 0.0035,
  code: 0.0008,
  lines: 0.06,
  markers: 0.02,
  opens: 0.2,
  blocks: 0.12,
  marks: 0.08,
  spans: 0.00006,
  cells: 0.07,
  copies: 0.00002,
};

/** The estimated cost of rendering the text as Markdown, in about milliseconds. */
export function markdownCost(text: string): number {
  const counts = markdownCounts(text);
  let cost = FIXED_COST;
  for (const key of Object.keys(UNIT_COST) as (keyof MarkdownCounts)[]) cost += counts[key] * UNIT_COST[key];
  return cost;
}
