import type { ReactNode } from "react";

/**
 * A polite live region that stands on the page before anything is said in it: screen readers often say
 * nothing of a region that comes in the same change as its text. Empty, it takes no room (the style sheet
 * takes it out of the flow).
 */
export function LiveRegion({ children }: { children?: ReactNode }) {
  return (
    <div className="live-region" aria-live="polite">
      {children}
    </div>
  );
}
