import { formatDayLabel } from "../../ui/format";

export function DayDivider({ at }: { at: string }) {
  return (
    <div className="day-divider" role="separator">
      <span>{formatDayLabel(at)}</span>
    </div>
  );
}
