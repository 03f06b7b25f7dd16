// The block a message text is drawn in (`div.md`), folded in a timeline while it is long: held to the
// fold's height, faded at its foot, with a button that shows the rest and, where the text itself is cut,
// a word for screen readers that it is shortened. A control inside the fold that takes the focus unfolds it.
import { useContext, useId, useLayoutEffect, useRef, useState, type FocusEvent, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { FOLD_HEIGHT_PX, MessageFoldContext } from "./messageFold";
import { useHoldWhilePending } from "./pendingText";

export interface TextFrameProps {
  /** The text shown is the start of a longer one. */
  cut: boolean;
  /** Not all of it is on the page yet. */
  busy: boolean;
  /** Its parse has not come yet: what shows stands in for it, unseen for a moment. */
  pending?: boolean;
  className?: string;
  children: ReactNode;
}

/**
 * Whether texts are taller than the fold, read for every frame of a commit in one pass once it is done: read
 * one by one between the list's own writes (each row placed as it is measured), every read laid the page out
 * again. The pass runs before the browser paints what the commit drew.
 */
const toMeasure = new Set<() => (() => void) | undefined>();
function measureAfterCommit(measure: () => (() => void) | undefined): () => void {
  if (toMeasure.size === 0)
    queueMicrotask(() => {
      const updates = [...toMeasure].map((read) => read());
      toMeasure.clear();
      flushSync(() => updates.forEach((update) => update?.()));
    });
  toMeasure.add(measure);
  return () => toMeasure.delete(measure);
}

export function TextFrame({ cut, busy, pending = false, className, children }: TextFrameProps) {
  const fold = useContext(MessageFoldContext);
  const id = useId();
  const ref = useRef<HTMLDivElement>(null);
  const [tall, setTall] = useState(false);
  useHoldWhilePending(pending);

  // Measured before the first paint and again whenever the block's size changes (the width it wraps to,
  // a parse that came): the fold shows at once, not a frame after the text.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!fold || !el) return;
    const measure = () => el.scrollHeight > FOLD_HEIGHT_PX + 1;
    const cancel = measureAfterCommit(() => {
      const now = measure();
      return now === tall ? undefined : () => setTall(now);
    });
    if (typeof ResizeObserver === "undefined") return cancel;
    const observer = new ResizeObserver(() => {
      const now = measure();
      if (now !== tall) flushSync(() => setTall(now));
    });
    observer.observe(el);
    return () => {
      cancel();
      observer.disconnect();
    };
  }, [fold, tall]);

  const folded = fold !== null && !fold.expanded && (tall || cut);
  // Folded again by its button, the text leaves that button where the reader can still see it.
  const toggle = useRef<HTMLButtonElement>(null);
  const foldedByButton = useRef(false);
  useLayoutEffect(() => {
    if (folded && foldedByButton.current) toggle.current?.scrollIntoView({ block: "nearest" });
    foldedByButton.current = false;
  }, [folded]);
  const unfoldOnFocus = (event: FocusEvent<HTMLDivElement>) => {
    if (!folded || !fold || !ref.current) return;
    if (event.target.getBoundingClientRect().bottom > ref.current.getBoundingClientRect().bottom)
      fold.setExpanded(true);
  };
  const classes = ["md", className, folded && "is-folded", pending && "is-pending"].filter(Boolean).join(" ");
  return (
    <>
      <div
        ref={ref}
        id={fold && (tall || cut) ? id : undefined}
        className={classes}
        style={folded ? { maxHeight: FOLD_HEIGHT_PX } : undefined}
        aria-busy={busy || pending || undefined}
        onFocus={unfoldOnFocus}
      >
        {children}
      </div>
      {fold && (tall || cut) && (
        <p className="md-fold-bar">
          {folded && cut && <span className="sr-only">This message is shortened.</span>}
          <button
            ref={toggle}
            type="button"
            className="md-fold-toggle"
            aria-expanded={!folded}
            aria-controls={id}
            onClick={() => {
              foldedByButton.current = !folded;
              fold.setExpanded(folded);
            }}
          >
            {folded ? "Show more" : "Show less"}
          </button>
        </p>
      )}
    </>
  );
}
