import { useActivity, usePages, useSchedules } from "../../data/hooks";
import { navigate, useNav, type ViewName } from "../../data/router";
import { Icon, type IconName } from "../../ui/Icon";
import { NavItem } from "./NavItem";

interface WorkEntry {
  view: ViewName & ("pages" | "schedules" | "activity");
  label: string;
  icon: IconName;
  count: number;
  showCount: boolean;
}

/** What Vek keeps: shown only for the lists that hold something (Activity is fetched for admins only). */
export function WorkSection() {
  const pages = usePages().data?.length ?? 0;
  const schedules = useSchedules().data?.length ?? 0;
  const activity = useActivity().data?.length ?? 0;
  const { view } = useNav();
  const entries: WorkEntry[] = [
    { view: "pages" as const, label: "Pages", icon: "page" as const, count: pages, showCount: true },
    { view: "schedules" as const, label: "Schedules", icon: "clock" as const, count: schedules, showCount: true },
    { view: "activity" as const, label: "Activity", icon: "activity" as const, count: activity, showCount: false },
  ].filter((e) => e.count > 0);
  if (entries.length === 0) return null;
  return (
    <div className="nav-section library-section">
      <span className="nav-section-title">Vek&apos;s work</span>
      <ul className="nav-list" aria-label="Vek's work">
        {entries.map((e) => (
          <li key={e.view}>
            <NavItem active={view.name === e.view} onClick={() => navigate({ view: { name: e.view } })}>
              <span className="nav-icon">
                <Icon name={e.icon} size={16} />
              </span>
              <span className="nav-label">{e.label}</span>
              {e.showCount && <span className="nav-count">{e.count}</span>}
            </NavItem>
          </li>
        ))}
      </ul>
    </div>
  );
}
