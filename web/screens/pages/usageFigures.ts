// The figures the Usage page derives from the period's report, and the lines it writes from them.
import type { Id, UsagePerson, UsageReport } from "../../data/types";
import { formatCount, formatDateAtTime, formatPeriod } from "../../ui/format";
import { sameId } from "../../data/ids";

export type UsageLimits = NonNullable<UsageReport["limits"]>;

export function percentUsed(report: Pick<UsageReport, "allowance" | "credits_used">): number {
  if (report.allowance === null) return 0;
  return Math.min(100, Math.round((report.credits_used / Math.max(1, report.allowance)) * 100));
}

export function creditsLeft(report: Pick<UsageReport, "allowance" | "credits_used">): number {
  if (report.allowance === null) return 0;
  return Math.max(0, report.allowance - report.credits_used);
}

/** The largest use of one person, never below 1, so the bars of a quiet period stay empty. */
export function topUse(people: readonly UsagePerson[]): number {
  return Math.max(1, ...people.map((p) => p.credits_used));
}

export function viewerAlone(people: readonly UsagePerson[], viewerId: Id | undefined): boolean {
  return people.length === 1 && sameId(people[0].user_id, viewerId);
}

/** Highest use first; people with the same use keep the service's order. */
export function peopleByUse(people: readonly UsagePerson[]): UsagePerson[] {
  return [...people].sort((a, b) => b.credits_used - a.credits_used);
}

/** A cap of 0 or none means there is no cap to show. */
export function hasCap(cap: number | null | undefined): cap is number {
  return cap !== null && cap !== undefined && cap !== 0;
}

export function usageSubtitle(report: Pick<UsageReport, "period_start" | "period_end">): string {
  return (
    `This period runs ${formatPeriod(report.period_start, report.period_end)}` +
    ` and resets ${formatDateAtTime(report.period_end)} your time.`
  );
}

export function usageOfText(allowance: number | null): string {
  return allowance === null ? "credits used" : `of ${formatCount(allowance)} credits used`;
}

export function usageFootText(report: Pick<UsageReport, "allowance" | "credits_used" | "per_person_cap">): string {
  const period =
    report.allowance === null
      ? "No monthly limit is set."
      : `${formatCount(creditsLeft(report))} left, ${percentUsed(report)}% used.`;
  const cap = hasCap(report.per_person_cap) ? ` Each person can use up to ${formatCount(report.per_person_cap)}.` : "";
  return period + cap;
}

export function limitLines(limits: UsageLimits): string[] {
  const lines: string[] = [];
  if (limits.per_person_cap !== null && limits.per_person_cap !== undefined) {
    lines.push(`You can use up to ${formatCount(limits.per_person_cap)} credits a month.`);
  }
  if (limits.workspace_cap !== null && limits.workspace_cap !== undefined) {
    lines.push(`This workspace is capped at ${formatCount(limits.workspace_cap)} credits a month.`);
  }
  if (limits.connect_admin_only) lines.push("Only admins can connect apps here.");
  return lines;
}
