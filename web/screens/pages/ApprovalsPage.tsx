import { useLayoutEffect, useRef, type FocusEvent } from "react";
import { useShownApprovals } from "../../data/hooks";
import { takeLostFocus } from "../../ui/focus";
import { ApprovalRow } from "./ApprovalRow";
import { PageFrame } from "./PageFrame";

/** Every go-ahead Vek is waiting for, decided from one list. */
export function ApprovalsPage() {
  const approvals = useShownApprovals();
  const list = useRef<HTMLUListElement>(null);
  const focusedRow = useRef(-1);
  // A decided row leaves with the focus in it: the focus goes to the row now in its place (the last one when it
  // was last), or to the page's title when none is left.
  useLayoutEffect(() => {
    if (focusedRow.current < 0) return;
    const rows = list.current ? Array.from(list.current.children) : [];
    const row = rows[Math.min(focusedRow.current, rows.length - 1)];
    takeLostFocus(row?.querySelector("button:not(:disabled)") ?? document.getElementById("approvals-title"));
  }, [approvals]);
  const rowFocused = (event: FocusEvent) => {
    const row = (event.target as Element).closest("li");
    focusedRow.current = row && list.current ? Array.from(list.current.children).indexOf(row) : -1;
  };

  return (
    <PageFrame id="approvals-title" title="Needs your go-ahead" sub="Vek is waiting on these before he goes on.">
      {approvals && approvals.length === 0 && <p className="page-note">Nothing is waiting on you.</p>}
      {approvals && approvals.length > 0 && (
        <ul className="rows" ref={list} onFocus={rowFocused}>
          {approvals.map((approval) => (
            <ApprovalRow key={String(approval.pending_action_id)} approval={approval} />
          ))}
        </ul>
      )}
    </PageFrame>
  );
}
