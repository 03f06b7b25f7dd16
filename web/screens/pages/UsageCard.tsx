import type { UsageReport } from "../../data/types";
import { formatCount } from "../../ui/format";
import { percentUsed, usageFootText, usageOfText } from "./usageFigures";

const HIGH_PERCENT = 90;

/** The workspace's credits this period against its allowance. */
export function UsageCard({ report }: { report: UsageReport }) {
  const percent = percentUsed(report);
  return (
    <div className="usage-card">
      <p className="usage-numbers">
        <span className="usage-big">{formatCount(report.credits_used)}</span>
        <span className="usage-of">{usageOfText(report.allowance)}</span>
      </p>
      {report.allowance !== null && (
        <div
          className={`meter${percent >= HIGH_PERCENT ? " is-high" : ""}`}
          role="meter"
          aria-valuemin={0}
          aria-valuemax={report.allowance}
          aria-valuenow={report.credits_used}
          aria-label="Credits used this period"
        >
          <span style={{ width: `${percent}%` }} />
        </div>
      )}
      <p className="usage-foot">{usageFootText(report)}</p>
    </div>
  );
}
