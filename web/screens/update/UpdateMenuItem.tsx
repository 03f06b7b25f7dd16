import type { UpdateState } from "../../desktop/updates/updateController";
import { updateController, useUpdateState } from "../../desktop/updates/updates";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";

function statusLine(state: UpdateState): string | null {
  switch (state.kind) {
    case "checking":
      return "Checking for updates";
    case "downloading":
      return `Downloading version ${state.version}`;
    case "restarting":
      return "Restarting";
    case "current":
      return state.manual ? "You have the latest version." : null;
    case "error":
      // The failure's own text is for the log, not for the person.
      return "Could not check for updates. Try again later.";
    default:
      return null;
  }
}

/** The user menu's update entry: the restart once an update is ready, else the check with its progress. */
export function UpdateMenuItem() {
  const state = useUpdateState();
  if (state.kind === "ready") {
    return (
      <Button
        variant="accent"
        size="sm"
        role="menuitem"
        className="user-pop-item"
        onClick={() => void updateController.restart()}
      >
        Restart to update to {state.version}
      </Button>
    );
  }
  const busy = state.kind === "checking" || state.kind === "downloading" || state.kind === "restarting";
  const line = statusLine(state);
  return (
    <>
      <Button
        variant="ghost"
        size="sm"
        role="menuitem"
        className="user-pop-item"
        busy={busy}
        onClick={() => void updateController.check({ manual: true })}
      >
        <Icon name="download" size={16} /> Check for updates
      </Button>
      {line !== null && (
        <p className="user-pop-server" role="status">
          {line}
        </p>
      )}
    </>
  );
}
