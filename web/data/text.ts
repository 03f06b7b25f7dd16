// Plain-text reductions of markdown for notifications and list rows.

/** A mention of the assistant: "@vek" at the start or after a non-word character, any case. */
export const ASSISTANT_MENTION = /(^|[^\w])@vek\b/i;

// The link step reads the text once from left to right: as a regular expression, it searched to the end
// of the text again from every "[" that no "](...)" closes (minutes for a megabyte of brackets). The
// patterns of the other steps never search further than the match they find, so each costs time in
// proportion to the text.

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

/** One line of plain text from markdown; callers cut it to their own length. */
export function toPlainText(markdown: string): string {
  const withoutCode = markdown.replace(/```[\s\S]*?```/g, "[code]").replace(/`([^`]+)`/g, "$1");
  return unwrapLinks(withoutCode)
    .replace(/[*_~]{1,2}([^*_~]+)[*_~]{1,2}/g, "$1")
    .replace(/^#+\s*/gm, "")
    .replace(/\|/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/**
 * The first `length` characters, counted as the reader sees them (no half of a surrogate pair); only
 * those are read, however long the text.
 */
export function cutText(text: string, length: number): string {
  let end = 0;
  for (let n = 0; n < length && end < text.length; n++) {
    const pair = isHighSurrogate(text.charCodeAt(end)) && isLowSurrogate(text.charCodeAt(end + 1));
    end += pair ? 2 : 1;
  }
  return end >= text.length ? text : text.slice(0, end);
}

/**
 * What a notification reads of a message: so much of the text that its line is the line of the whole text
 * unless a code block, link or mark opened there closes only further on, and so little that a message of
 * megabytes costs no more than one of this size.
 */
export const LINE_SOURCE_LENGTH = 65_536;

/** The first `length` characters of the plain text of markdown, for a notification's line. */
export function plainLine(markdown: string, length: number): string {
  let end = Math.min(markdown.length, LINE_SOURCE_LENGTH);
  if (end < markdown.length && isHighSurrogate(markdown.charCodeAt(end - 1))) end--;
  return cutText(toPlainText(markdown.slice(0, end)), length);
}
