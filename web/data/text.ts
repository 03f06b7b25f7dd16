// Plain-text reductions of markdown for notifications and list rows.

/** A mention of the assistant: "@vek" at the start or after a non-word character, any case. */
export const ASSISTANT_MENTION = /(^|[^\w])@vek\b/i;

/** One line of plain text from markdown; callers cut it to their own length. */
export function toPlainText(markdown: string): string {
  return markdown
    .replace(/```[\s\S]*?```/g, "[code]")
    .replace(/`([^`]+)`/g, "$1")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/[*_~]{1,2}([^*_~]+)[*_~]{1,2}/g, "$1")
    .replace(/^#+\s*/gm, "")
    .replace(/\|/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}
