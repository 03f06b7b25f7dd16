import { Icon } from "../../ui/Icon";

export function DropOverlay() {
  return (
    <div className="drop-overlay" aria-hidden="true">
      <Icon name="clip" size={22} />
      Drop files to attach them
    </div>
  );
}
