// Files the service did not keep for a post, by message id, so the timeline can say so under the message.
// They belong to the session the post was sent in and end with it: a later sign-in, to this server or
// another, as the same user or not, sees none of them.
import { createPageStore, usePageStore } from "../desktop/pageStore";
import { useApp, type Session } from "./app";
import type { SkippedFile } from "./types";

const bySession = new WeakMap<Session, ReadonlyMap<number, readonly SkippedFile[]>>();
// Counts the notes taken, so that the screens reading them render again.
const notesTaken = createPageStore(0);

export function noteSkippedFiles(
  session: Session,
  messageId: number,
  files: readonly SkippedFile[] | null | undefined,
): void {
  if (!files || files.length === 0) return;
  const next = new Map(bySession.get(session));
  next.set(messageId, files);
  bySession.set(session, next);
  notesTaken.write(notesTaken.read() + 1);
}

export function useSkippedFiles(messageId: number): readonly SkippedFile[] | undefined {
  const { session } = useApp();
  usePageStore(notesTaken);
  return session ? bySession.get(session)?.get(messageId) : undefined;
}

export function skippedFilesText(files: readonly SkippedFile[]): string {
  const items = files.map((f) => `${f.name} (${f.reason})`);
  const list = items.length <= 1 ? items.join("") : `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
  return `Not attached: ${list}.`;
}
