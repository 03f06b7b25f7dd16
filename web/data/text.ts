// Plain-text reductions of markdown for notifications and list rows.

/** A mention of the assistant: "@vek" at the start or after a non-word character, any case. */
export const ASSISTANT_MENTION = /(^|[^\w])@vek\b/i;

// Each step below reads the text once from left to right, so a whole message body of any size costs time
// in proportion to its length: the same reductions written as regular expressions search to the end of the
// text again from every unclosed "[" (seconds for a few hundred kilobytes of brackets). Characters are
// UTF-16 code units throughout, as they are for a regular expression without the "u" flag.

const BACKTICK = 0x60;
const isMark = (code: number) => code === 0x2a || code === 0x5f || code === 0x7e; // * _ ~
const isLineEnd = (code: number) => code === 0x0a || code === 0x0d || code === 0x2028 || code === 0x2029;
// What "\s" and trim() count as white space.
const isBlank = (code: number) =>
  (code >= 0x09 && code <= 0x0d) ||
  code === 0x20 ||
  code === 0xa0 ||
  code === 0x1680 ||
  (code >= 0x2000 && code <= 0x200a) ||
  code === 0x2028 ||
  code === 0x2029 ||
  code === 0x202f ||
  code === 0x205f ||
  code === 0x3000 ||
  code === 0xfeff;

/** Every fenced code block, three backticks to the next three, becomes "[code]". */
function dropFencedCode(text: string): string {
  let out = "";
  let from = 0;
  for (;;) {
    const open = text.indexOf("```", from);
    const close = open < 0 ? -1 : text.indexOf("```", open + 3);
    if (close < 0) return out + text.slice(from);
    out += `${text.slice(from, open)}[code]`;
    from = close + 3;
  }
}

/** Every inline code span, one backtick, at least one other character, one backtick, becomes its inside. */
function unwrapCodeSpans(text: string): string {
  let out = "";
  let from = 0;
  for (let open = text.indexOf("`", from); open >= 0; open = text.indexOf("`", open + 1)) {
    if (open + 1 >= text.length || text.charCodeAt(open + 1) === BACKTICK) continue;
    const close = text.indexOf("`", open + 1);
    if (close < 0) break;
    out += text.slice(from, open) + text.slice(open + 1, close);
    from = close + 1;
    open = close;
  }
  return out + text.slice(from);
}

/** Every link or image, "!?[text](target)", becomes its text. */
function unwrapLinks(text: string): string {
  let out = "";
  let from = 0;
  let open = text.indexOf("[", from);
  while (open >= 0) {
    const close = text.indexOf("]", open + 1);
    if (close < 0) break;
    // Every "[" before this "]" meets the same "]", so none of them opens a link unless it does.
    if (text.charCodeAt(close + 1) !== 0x28) {
      open = text.indexOf("[", close + 1);
      continue;
    }
    const end = text.indexOf(")", close + 2);
    if (end < 0) break;
    const start = open > from && text.charCodeAt(open - 1) === 0x21 ? open - 1 : open;
    out += text.slice(from, start) + text.slice(open + 1, close);
    from = end + 1;
    open = text.indexOf("[", from);
  }
  return out + text.slice(from);
}

/** Every emphasis run, one or two marks, text without marks, one or two marks, becomes its text. */
function unwrapEmphasis(text: string): string {
  let out = "";
  let from = 0;
  const length = text.length;
  let at = from;
  while (at < length) {
    if (!isMark(text.charCodeAt(at))) {
      at++;
      continue;
    }
    const inner = at + 1 < length && isMark(text.charCodeAt(at + 1)) ? at + 2 : at + 1;
    if (inner >= length) break;
    if (isMark(text.charCodeAt(inner))) {
      at++;
      continue;
    }
    let close = inner + 1;
    while (close < length && !isMark(text.charCodeAt(close))) close++;
    // No mark follows: neither this run nor any after it has a closing mark.
    if (close >= length) break;
    out += text.slice(from, at) + text.slice(inner, close);
    from = at = close + 1 < length && isMark(text.charCodeAt(close + 1)) ? close + 2 : close + 1;
  }
  return out + text.slice(from);
}

/**
 * The heading hashes at the start of each line go with the white space after them; every "|" and every
 * run of white space becomes one blank, and none is left at either end.
 */
function flattenLines(text: string): string {
  let out = "";
  let from = 0; // start of the stretch of kept characters not yet copied
  let blank = false; // white space seen since the last kept character
  const length = text.length;
  let at = 0;
  const keep = () => {
    if (from < at) {
      if (blank && out !== "") out += " ";
      out += text.slice(from, at);
      blank = false;
    }
  };
  while (at < length) {
    const code = text.charCodeAt(at);
    if (code === 0x23 && (at === 0 || isLineEnd(text.charCodeAt(at - 1)))) {
      keep();
      while (at < length && text.charCodeAt(at) === 0x23) at++;
      while (at < length && isBlank(text.charCodeAt(at))) at++;
      from = at;
    } else if (code === 0x7c || isBlank(code)) {
      keep();
      blank = true;
      from = ++at;
    } else at++;
  }
  keep();
  return out;
}

/** One line of plain text from markdown; callers cut it to their own length. */
export function toPlainText(markdown: string): string {
  return flattenLines(unwrapEmphasis(unwrapLinks(unwrapCodeSpans(dropFencedCode(markdown)))));
}
