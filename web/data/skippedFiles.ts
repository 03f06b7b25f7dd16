// Files the service did not keep for a post, by message id, so the timeline can say so under the message.
import { createPageStore, usePageStore } from "../desktop/pageStore";
import type { SkippedFile } from "./types";

const skipped = createPageStore<ReadonlyMap<number, readonly SkippedFile[]>>(new Map());

export function noteSkippedFiles(messageId: number, files: readonly SkippedFile[] | null | undefined): void {
  if (!files || files.length === 0) return;
  const next = new Map(skipped.read());
  next.set(messageId, files);
  skipped.write(next);
}

export function useSkippedFiles(messageId: number): readonly SkippedFile[] | undefined {
  return usePageStore(skipped).get(messageId);
}

export function skippedFilesText(files: readonly SkippedFile[]): string {
  const items = files.map((f) => `${f.name} (${f.reason})`);
  const list = items.length <= 1 ? items.join("") : `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
  return `Not attached: ${list}.`;
}
