import type { ReactNode } from "react";

export interface NavItemProps {
  active: boolean;
  unread?: number;
  onClick: () => void;
  className?: string;
  children: ReactNode;
}

/** A count as a sidebar badge shows it: past nine, "9+". */
export const badgeCount = (count: number): string => (count > 9 ? "9+" : String(count));

export function unreadLabel(count: number): string {
  return count === 1 ? "1 unread message" : `${count} unread messages`;
}

/** One sidebar entry; the one in view shows no unread mark, whatever its count. */
export function NavItem({ active, unread = 0, onClick, className = "", children }: NavItemProps) {
  const showUnread = unread > 0 && !active;
  const classes = ["nav-item", active ? "is-active" : "", showUnread ? "is-unread" : "", className]
    .filter(Boolean)
    .join(" ");
  return (
    <button type="button" className={classes} aria-current={active ? "page" : undefined} onClick={onClick}>
      {children}
      {showUnread && (
        <span className="unread-dot" aria-label={unreadLabel(unread)}>
          {badgeCount(unread)}
        </span>
      )}
    </button>
  );
}
