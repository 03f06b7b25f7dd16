// Drafts that come back to a composer join what its field holds: after the ones that came back before
// them, in the order they were written, and before what the person is typing now.
import type { Draft } from "../../data/drafts";
import { fitAttachments } from "./attachments";

export interface FieldContent {
  text: string;
  files: readonly File[];
  /** The part at the start of the text that came back earlier, as it was put there. */
  returned: string;
}

export interface FieldWithDrafts extends FieldContent {
  files: File[];
  /** The files left out to stay within the limits. */
  notice: string | null;
  /** Why the latest of the drafts was not sent, if it says. */
  error: string | null;
}

const SEPARATOR = "\n\n";
const joined = (texts: readonly string[]) => texts.filter((t) => t.trim() !== "").join(SEPARATOR);

export function withDrafts(field: FieldContent, drafts: readonly Draft[]): FieldWithDrafts {
  const ordered = [...drafts].sort((a, b) => a.order - b.order);
  // Once the person has edited what came back, it all counts as their own text.
  const kept =
    field.returned !== "" && (field.text === field.returned || field.text.startsWith(field.returned + SEPARATOR));
  const before = kept ? field.returned : "";
  const typed = field.text.slice(before.length).replace(/^\n\n/, "");
  const returned = joined([before, ...ordered.map((d) => d.text)]);
  const fitted = fitAttachments<File>(
    field.files,
    ordered.flatMap((d) => d.files),
  );
  const latestError = [...ordered].reverse().find((d) => d.error !== null);
  return {
    text: joined([returned, typed]),
    files: fitted.files,
    returned,
    notice: fitted.notice,
    error: latestError?.error ?? null,
  };
}
