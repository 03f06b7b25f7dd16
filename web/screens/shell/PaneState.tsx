import type { ReactNode } from "react";

/** A pane holding only a centred line: a view that has nothing else to show here. */
export function PaneState({ children }: { children: ReactNode }) {
  return <div className="pane pane-state">{children}</div>;
}
