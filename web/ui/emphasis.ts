// Single-asterisk emphasis reads as bold in messages, never italic; code keeps every character.

export const SINGLE_STAR_EMPHASIS = /(^|[\s(])\*([^*\s](?:[^*\n]*[^*\s])?)\*(?=[\s).,!?:;]|$)/g;

/** Inline code spans, and backtick runs of three that stand anywhere (a fence glued to text). */
export const CODE_SPANS = /```[\s\S]*?(?:```|$)|(`+)[\s\S]*?\1/g;

// Any indentation and quote markers: a fence nested in a list or a quote is still code.
const LINE_LEAD = "[ \\t]*(?:>[ \\t]*)*";
const FENCE_OPEN = new RegExp(`^${LINE_LEAD}(\`{3,}|~{3,})`);
const INDENTED = /^(?: {4}|\t)/;
const BLANK = /^[ \t]*$/;

/**
 * The [start, end) ranges of code blocks: fenced blocks of backticks or tildes (to their closing
 * fence, or to the end of the text when none comes) and indented blocks (lines indented by four
 * blanks or a tab after a blank line). Where the reading is unsure (an indented line inside a
 * list) it takes the text for code: that only leaves some asterisks as typed.
 */
export function codeBlockRanges(text: string): [number, number][] {
  const ranges: [number, number][] = [];
  let fence: { close: RegExp; start: number } | null = null;
  let indented: { start: number; end: number } | null = null;
  let previousBlank = true;
  let at = 0;
  while (at <= text.length) {
    const newline = text.indexOf("\n", at);
    const end = newline < 0 ? text.length : newline;
    const line = text.slice(at, end);
    const next = newline < 0 ? text.length + 1 : newline + 1;
    if (fence) {
      if (fence.close.test(line)) {
        ranges.push([fence.start, end]);
        fence = null;
        previousBlank = true;
      }
    } else {
      const open = FENCE_OPEN.exec(line);
      const blank = BLANK.test(line);
      if (indented && !blank && !INDENTED.test(line)) {
        ranges.push([indented.start, indented.end]);
        indented = null;
      }
      if (indented && INDENTED.test(line)) {
        indented.end = end;
      } else if (!indented && !blank && INDENTED.test(line) && previousBlank) {
        indented = { start: at, end };
      } else if (!indented && open && !(open[1][0] === "`" && line.slice(open[0].length).includes("`"))) {
        const close = new RegExp(`^${LINE_LEAD}\\${open[1][0]}{${open[1].length},}[ \\t]*$`);
        fence = { close, start: at };
      }
      previousBlank = blank;
    }
    at = next;
  }
  if (fence) ranges.push([fence.start, text.length]);
  if (indented) ranges.push([indented.start, indented.end]);
  return ranges;
}

function strengthen(stretch: string): string {
  return stretch.replace(SINGLE_STAR_EMPHASIS, "$1**$2**");
}

function normalizeProse(text: string): string {
  let out = "";
  let last = 0;
  for (const match of text.matchAll(CODE_SPANS)) {
    out += strengthen(text.slice(last, match.index)) + match[0];
    last = match.index + match[0].length;
  }
  return out + strengthen(text.slice(last));
}

/** The text with single-asterisk emphasis outside code turned into double-asterisk strong. */
export function normalizeEmphasis(text: string): string {
  if (!text.includes("*")) return text;
  let out = "";
  let last = 0;
  for (const [start, end] of codeBlockRanges(text)) {
    out += normalizeProse(text.slice(last, start)) + text.slice(start, end);
    last = end;
  }
  return out + normalizeProse(text.slice(last));
}
