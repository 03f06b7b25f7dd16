import { useState } from "react";
import { updateController, useUpdateState } from "../../desktop/updates/updates";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";

/**
 * A downloaded update's offer to restart. "Later" hides it for that version in this banner only. Each
 * state is a box of its own, so one state's buttons never turn into the next one's under the pointer.
 */
export function UpdateBanner() {
  const state = useUpdateState();
  const [dismissed, setDismissed] = useState<string | null>(null);

  if (state.kind === "restarting") {
    return (
      <div key="restarting" className="update-banner" role="status">
        <h2>Restarting Vantle</h2>
      </div>
    );
  }
  if (state.kind !== "ready" || state.version === dismissed) return null;
  if (state.restartQueued) {
    return (
      <div key="queued" className="update-banner" role="status">
        <h2>Restarting once your message is sent</h2>
        <p>Send or clear what you are writing and Vantle restarts on its own.</p>
        <div className="update-banner-actions">
          <Button variant="ghost" size="sm" onClick={() => updateController.cancelRestart()}>
            Not now
          </Button>
        </div>
      </div>
    );
  }
  const { version } = state;
  return (
    <div key="ready" className="update-banner" role="status">
      <h2>
        <Icon name="sparkle" size={14} /> Update ready
      </h2>
      <p>Restart Vantle to get version {version}.</p>
      <div className="update-banner-actions">
        <Button variant="primary" size="sm" onClick={() => void updateController.restart()}>
          Restart
        </Button>
        <Button variant="ghost" size="sm" onClick={() => setDismissed(version)}>
          Later
        </Button>
      </div>
    </div>
  );
}
