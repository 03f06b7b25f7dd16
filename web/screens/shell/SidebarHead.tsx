import { useSession } from "../../data/app";
import { MOD_KEY_LABEL } from "../../desktop/bridge";
import { Icon } from "../../ui/Icon";

/** The workspace's name, and in the full shell the button that opens the switcher. */
export function SidebarHead({ onOpenSwitcher }: { onOpenSwitcher?: () => void }) {
  const { workspace } = useSession();
  return (
    <div className="sidebar-head" data-drag-region="">
      <div className="ws-name" data-drag-region="">
        <span className="ws-mark" aria-hidden="true">
          {Array.from(workspace.name)[0]?.toUpperCase() ?? ""}
        </span>
        <span className="ws-title">{workspace.name}</span>
      </div>
      {onOpenSwitcher && (
        <button
          type="button"
          className="switcher-btn"
          aria-keyshortcuts={MOD_KEY_LABEL === "⌘" ? "Meta+K" : "Control+K"}
          onClick={onOpenSwitcher}
        >
          <Icon name="search" size={15} />
          Jump to
          {/* Said through aria-keyshortcuts; read as text it would run into the name ("Jump to CtrlK"). */}
          <kbd aria-hidden="true">{MOD_KEY_LABEL}K</kbd>
        </button>
      )}
    </div>
  );
}
