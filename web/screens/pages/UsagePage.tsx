import { useSession } from "../../data/app";
import { useUsage } from "../../data/hooks";
import type { UsageReport } from "../../data/types";
import { formatCount } from "../../ui/format";
import { PageFrame } from "./PageFrame";
import { SectionTitle } from "./SectionTitle";
import { UsageCard } from "./UsageCard";
import { UsagePeople } from "./UsagePeople";
import { limitLines, usageSubtitle } from "./usageFigures";

/** Credits used this period: the workspace against its allowance, the viewer's limits and models, each person. */
export function UsagePage() {
  const { data: report } = useUsage();
  return (
    <PageFrame id="usage-title" title="Usage" sub={report ? usageSubtitle(report) : undefined}>
      {report && <UsageBody report={report} />}
    </PageFrame>
  );
}

function UsageBody({ report }: { report: UsageReport }) {
  const viewerId = useSession().user.id;
  return (
    <>
      <UsageCard report={report} />
      {report.limits && <UsageLimits lines={limitLines(report.limits)} />}
      {report.models && <UsageModels models={report.models} />}
      <UsagePeople people={report.people} cap={report.per_person_cap} viewerId={viewerId} />
      <p className="page-note">
        A credit is a unit of Vek&apos;s work. Every answer ends with a receipt that says what it cost.
      </p>
    </>
  );
}

function UsageLimits({ lines }: { lines: string[] }) {
  const shown = lines.length > 0 ? lines : ["No limits are set for you."];
  return (
    <>
      <SectionTitle id="usage-limits">Your limits</SectionTitle>
      <ul className="rows" aria-labelledby="usage-limits">
        {shown.map((line) => (
          <li className="row" key={line}>
            <span className="row-main">{line}</span>
          </li>
        ))}
      </ul>
    </>
  );
}

function UsageModels({ models }: { models: NonNullable<UsageReport["models"]> }) {
  return (
    <>
      <SectionTitle id="usage-models">Models you can use</SectionTitle>
      <ul className="rows" aria-labelledby="usage-models">
        {models.map((model) => (
          <li className="row" key={String(model.id)}>
            <span className="row-title">
              {model.id}
              {model.credit_multiplier !== null &&
                model.credit_multiplier !== undefined &&
                `, ${formatCount(model.credit_multiplier)}x`}
              {model.default && <span className="you"> (default)</span>}
            </span>
          </li>
        ))}
      </ul>
      {models.length === 0 && (
        <p className="page-note">No models are available to you right now. An admin can change that.</p>
      )}
      {models.length > 0 && !models.some((m) => m.default) && (
        <p className="page-note">Vek picks the best model for each job.</p>
      )}
    </>
  );
}
