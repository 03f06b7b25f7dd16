import { useSession } from "../../data/app";
import { useActivity } from "../../data/hooks";
import { formatShortDate } from "../../ui/format";
import { PageFrame } from "./PageFrame";

/** What Vek did lately in the workspace; only admins see it, and only their list is ever fetched. */
export function ActivityPage() {
  const isAdmin = useSession().user.role === "admin";
  const { data: entries } = useActivity();
  if (!isAdmin) {
    return (
      <PageFrame id="activity-title" title="Activity">
        <p className="page-note">Only a workspace admin can see Activity.</p>
      </PageFrame>
    );
  }
  return (
    <PageFrame id="activity-title" title="Activity" sub="The latest things Vek did in this workspace.">
      {entries && entries.length === 0 && <p className="page-note">Nothing recorded yet.</p>}
      {entries && entries.length > 0 && (
        <ul className="rows">
          {entries.map((entry) => (
            <li className="row" key={String(entry.id)}>
              <div className="row-main">
                <span className="row-title">{entry.what}</span>
                <span className="row-sub">
                  {formatShortDate(entry.at)}
                  {entry.by ? `, for ${entry.by}` : ""}
                </span>
              </div>
              <span className={`role-tag${entry.status === "Failed" ? " status-failed" : ""}`}>{entry.status}</span>
            </li>
          ))}
        </ul>
      )}
    </PageFrame>
  );
}
