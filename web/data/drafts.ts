// What a composer could not send: a failed send's text and files, or what a composer held when its
// session ended. Each waits, in memory only, for the composer of its place to come back: the same
// conversation or thread, under the same server, workspace and user. Nobody else ever reads it.
import { useEffect, useMemo } from "react";
import { createPageStore, usePageStore } from "../desktop/pageStore";
import { updateController } from "../desktop/updates/updates";
import { useApp, useStillShownSession, type Session } from "./app";
import { dismissToast, showToast } from "./toasts";
import type { Id } from "./types";

/** Where a composer stands, and whose it is. */
export interface DraftPlace {
  /** Whose drafts these are (server, workspace and user), then the conversation and the thread. */
  readonly key: string;
  /** Where the message was going, as a toast says it: "to Vek", "in #design". */
  readonly where: string;
  /** The session the place was shown in is still the signed-in one. */
  readonly live: () => boolean;
}

export interface Draft {
  /** When it was written: a send's text is older than what was typed after it. */
  readonly order: number;
  readonly text: string;
  readonly files: readonly File[];
  /** Why it was not sent, for a send that failed. */
  readonly error: string | null;
}

const drafts = createPageStore<ReadonlyMap<string, readonly Draft[]>>(new Map());
const shown = new Map<string, number>();
const toastOf = new Map<string, number>();
let lastOrder = 0;
let signedInScope: string | null = null;
let releaseHold: (() => void) | null = null;
const NONE: readonly Draft[] = Object.freeze([]);

export function nextDraftOrder(): number {
  lastOrder += 1;
  return lastOrder;
}

export const notSentText = (where: string) =>
  `Your message ${where} was not sent. It is back in the message box there.`;

function scopeOf(serverUrl: string, session: Session): string {
  return JSON.stringify([serverUrl, String(session.workspace.id), String(session.user.id)]);
}

/**
 * The drafts of the signed-in user hold a restart back: it would lose them. Those of a session that
 * ended do not, or they would hold every later user's restart for as long as the program runs.
 */
function holdWhileSignedInDrafts(): void {
  const scope = signedInScope;
  const holding = scope !== null && [...drafts.read().keys()].some((key) => key.startsWith(`${scope}|`));
  if (holding && !releaseHold) releaseHold = updateController.hold();
  if (!holding && releaseHold) {
    const release = releaseHold;
    releaseHold = null;
    release();
  }
}

/** Keeps a draft for its place. A failed send whose composer is not shown says so in a toast. */
export function keepDraft(place: DraftPlace, draft: Draft): void {
  if (draft.text.trim() === "" && draft.files.length === 0) return;
  const next = new Map(drafts.read());
  next.set(place.key, [...(next.get(place.key) ?? NONE), draft]);
  drafts.write(next);
  holdWhileSignedInDrafts();
  if (draft.error !== null && place.live() && !shown.has(place.key)) {
    // One toast for the place, however many of its sends failed.
    const earlier = toastOf.get(place.key);
    if (earlier !== undefined) dismissToast(earlier);
    toastOf.set(place.key, showToast({ tone: "error", text: notSentText(place.where) }));
  }
}

/** Drops drafts that their composer now shows in its field. */
export function releaseDrafts(place: DraftPlace, taken: readonly Draft[]): void {
  const kept = drafts.read().get(place.key);
  if (!kept) return;
  const left = kept.filter((d) => !taken.includes(d));
  if (left.length === kept.length) return;
  const next = new Map(drafts.read());
  if (left.length > 0) next.set(place.key, left);
  else next.delete(place.key);
  drafts.write(next);
  holdWhileSignedInDrafts();
}

/** A composer shows the place until the answer is called: a failure there needs no toast. */
export function showPlace(place: DraftPlace): () => void {
  shown.set(place.key, (shown.get(place.key) ?? 0) + 1);
  return () => {
    const count = (shown.get(place.key) ?? 1) - 1;
    if (count > 0) shown.set(place.key, count);
    else shown.delete(place.key);
  };
}

/** The drafts waiting for the place, in the order they were kept. */
export function useDrafts(place: DraftPlace): readonly Draft[] {
  return usePageStore(drafts).get(place.key) ?? NONE;
}

/** The place of a conversation's composer (thread root null) or of a thread's. */
export function useDraftPlace(conversationId: Id, threadRootId: Id | null, where: string): DraftPlace {
  const { serverUrl, session } = useApp();
  const live = useStillShownSession();
  const scope = session ? scopeOf(serverUrl, session) : "";
  return useMemo(
    () => ({
      key: `${scope}|${JSON.stringify([String(conversationId), threadRootId === null ? null : String(threadRootId)])}`,
      where,
      live,
    }),
    [scope, conversationId, threadRootId, where, live],
  );
}

/** Tells the drafts whose session is signed in, for as long as the calling screen stays. */
export function useSignedInDrafts(): void {
  const { serverUrl, session } = useApp();
  const scope = session ? scopeOf(serverUrl, session) : null;
  useEffect(() => {
    signedInScope = scope;
    holdWhileSignedInDrafts();
    return () => {
      if (signedInScope === scope) signedInScope = null;
      holdWhileSignedInDrafts();
    };
  }, [scope]);
}
