import { Icon } from "./Icon";

export interface BackButtonProps {
  /** What the arrow leads back to, for assistive technology. */
  label: string;
  onBack: () => void;
  /** Shown in every window; by default only in the one-pane layout of a narrow one. */
  always?: boolean;
}

/** The back arrow at the start of a pane's header. */
export function BackButton({ label, onBack, always = false }: BackButtonProps) {
  return (
    <button type="button" className={always ? "icon-btn" : "icon-btn mobile-only"} aria-label={label} onClick={onBack}>
      <Icon name="back" size={20} />
    </button>
  );
}
