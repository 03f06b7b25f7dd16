// A composer's side of the drafts of its place: it takes those waiting there into its field, and leaves
// what its field holds there when it goes away with its session.
import { useEffect, useRef, useState } from "react";
import {
  keepDraft,
  nextDraftOrder,
  releaseDrafts,
  showPlace,
  useDrafts,
  type Draft,
  type DraftPlace,
} from "../../data/drafts";

export interface PlaceDraftsOptions {
  /** Puts the drafts into the field; called once for each draft. */
  take: (drafts: readonly Draft[]) => void;
  /** What the field holds now; the same operation at every render. */
  held: () => { text: string; files: readonly File[] };
}

/**
 * Drafts come into the field only while the place's session is signed in. The store lets them go once
 * the field shows them, so that at every moment one of the two holds the text. Answers whether drafts
 * are waiting.
 */
export function usePlaceDrafts(place: DraftPlace, { take, held }: PlaceDraftsOptions): boolean {
  const waiting = useDrafts(place);
  const taken = useRef(new Set<Draft>());
  const [inField, setInField] = useState<readonly Draft[]>([]);
  useEffect(() => {
    if (!place.live()) return;
    const fresh = waiting.filter((d) => !taken.current.has(d));
    if (fresh.length === 0) return;
    for (const d of fresh) taken.current.add(d);
    take(fresh);
    setInField(fresh);
  }, [place, waiting, take]);
  useEffect(() => {
    if (inField.length > 0) releaseDrafts(place, inField);
  }, [place, inField]);

  useEffect(() => {
    const hide = showPlace(place);
    return () => {
      hide();
      // Gone with its session (signed out, or the service refused it): what the field held waits for
      // the same user's next sign-in. Leaving for another conversation starts that one empty instead.
      if (!place.live()) keepDraft(place, { order: nextDraftOrder(), ...held(), error: null });
    };
  }, [place, held]);

  return waiting.length > 0;
}
