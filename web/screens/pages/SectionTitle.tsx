import type { ReactNode } from "react";

/** A section's heading on a workspace page; the count, when given, follows the title. */
export function SectionTitle({ id, count, children }: { id?: string; count?: ReactNode; children: ReactNode }) {
  return (
    <h2 className="section-title" id={id}>
      {children}
      {count !== undefined && <span className="count">{count}</span>}
    </h2>
  );
}
