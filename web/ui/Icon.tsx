import type { SVGProps } from "react";

// Stroke drawings on a 24 x 24 grid; each icon is one path in the surrounding text colour.
const PATHS = {
  hash: "M5 9h14M4 15h14M10 3 8 21M16 3l-2 18",
  plus: "M12 5v14M5 12h14",
  users:
    "M13.25 7.25a3.25 3.25 0 1 1-6.5 0 3.25 3.25 0 1 1 6.5 0M16 19v-1.5a3.5 3.5 0 0 0-3.5-3.5h-5A3.5 3.5 0 0 0 4 17.5V19" +
    "M15.5 4.15a3.25 3.25 0 0 1 0 6.2M20 19v-1.5a3.5 3.5 0 0 0-2.5-3.35",
  plug: "M9 3v5M15 3v5M6 8h12v3a6 6 0 0 1-12 0zM12 17v4",
  gauge: "M4 18a8 8 0 0 1 16 0M12 18l4-6",
  clip: "M20 11.5l-8.2 8.2a5 5 0 0 1-7.1-7.1l8.5-8.5a3.3 3.3 0 0 1 4.7 4.7l-8.5 8.5a1.7 1.7 0 0 1-2.4-2.4l7.8-7.8",
  send: "M4 12 20 4l-4 16-4-6.5zM12 13.5 20 4",
  x: "M6 6l12 12M18 6 6 18",
  back: "M15 5l-7 7 7 7",
  file: "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5",
  download: "M12 4v11M7 10l5 5 5-5M5 20h14",
  external: "M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5",
  search: "M18 11a7 7 0 1 1-14 0 7 7 0 1 1 14 0M20 20l-4-4",
  check: "M5 12.5l5 4.5 9-10",
  thread: "M5 5h14v10H9l-4 4z",
  arrowDown: "M12 5v14M6 13l6 6 6-6",
  signOut: "M15 4h3a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2h-3M10 16l-4-4 4-4M6 12h10",
  lock: "M7 11V8a5 5 0 0 1 10 0v3M6 11h12v9H6z",
  image: "M4 5h16v14H4zM4 16l5-5 4 4 3-3 4 4M16 9.5a1 1 0 1 1-2 0 1 1 0 1 1 2 0",
  page: "M4 5h16v14H4zM4 9h16M8 13h8M8 16h5",
  info: "M21 12a9 9 0 1 1-18 0 9 9 0 1 1 18 0M12 11v5M12 8h.01",
  menu: "M4 7h16M4 12h16M4 17h16",
  chevronDown: "M6 9l6 6 6-6",
  sparkle: "M12 3v4M12 17v4M3 12h4M17 12h4M6 6l2.5 2.5M15.5 15.5 18 18M6 18l2.5-2.5M15.5 8.5 18 6",
  clock: "M21 12a9 9 0 1 1-18 0 9 9 0 1 1 18 0M12 7v5l3 2",
  activity: "M3 12h4l3-7 4 14 3-7h4",
  mic: "M9 6a3 3 0 0 1 6 0v6a3 3 0 0 1-6 0zM5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21",
} as const;

export type IconName = keyof typeof PATHS;

export const ICON_NAMES = Object.keys(PATHS) as IconName[];

export interface IconProps extends SVGProps<SVGSVGElement> {
  name: IconName;
  size?: number;
}

export function Icon({ name, size = 18, ...rest }: IconProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.9}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      {...rest}
    >
      <path d={PATHS[name]} />
    </svg>
  );
}
