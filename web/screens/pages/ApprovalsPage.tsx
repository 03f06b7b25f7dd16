import { useShownApprovals } from "../../data/hooks";
import { ApprovalRow } from "./ApprovalRow";
import { PageFrame } from "./PageFrame";

/** Every go-ahead Vek is waiting for, decided from one list. A decided row hands the focus on (PageFrame). */
export function ApprovalsPage() {
  const approvals = useShownApprovals();
  return (
    <PageFrame id="approvals-title" title="Needs your go-ahead" sub="Vek is waiting on these before he goes on.">
      {approvals && approvals.length === 0 && <p className="page-note">Nothing is waiting on you.</p>}
      {approvals && approvals.length > 0 && (
        <ul className="rows">
          {approvals.map((approval) => (
            <ApprovalRow key={String(approval.pending_action_id)} approval={approval} />
          ))}
        </ul>
      )}
    </PageFrame>
  );
}
