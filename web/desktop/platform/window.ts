// Window "main" as the page may touch it: the badge, and dragging and maximizing from drag regions.
import { invoke } from "./host";

// No value removes the badge.
export function setBadgeCount(label: string, value?: number): Promise<void> {
  return invoke<void>("plugin:window|set_badge_count", value === undefined ? { label } : { label, value });
}

export function startDragging(label: string): Promise<void> {
  return invoke<void>("plugin:window|start_dragging", { label });
}

export function toggleMaximize(label: string): Promise<void> {
  return invoke<void>("plugin:window|internal_toggle_maximize", { label });
}
