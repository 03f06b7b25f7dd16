// The two permissions the recorder needs, asked one at a time before the first recording.
import { useState } from "react";
import { useApi } from "../../data/app";
import { recorderFor, type PermissionKind, type RecorderStatus } from "../../desktop/recorder";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { PERMISSION_KINDS, PERMISSION_TEXTS } from "./permissionTexts";

export interface PermissionsCardProps {
  status: RecorderStatus;
  refresh: () => void;
  onCancel: () => void;
}

export function PermissionsCard({ status, refresh, onCancel }: PermissionsCardProps) {
  const api = useApi();
  const [asked, setAsked] = useState<Record<PermissionKind, boolean>>({ microphone: false, screen: false });

  const allow = async (kind: PermissionKind) => {
    try {
      await recorderFor(api).requestPermission(kind);
    } catch {
      // A request that fails counts as refused; the status asked next says so.
    }
    setAsked((was) => ({ ...was, [kind]: true }));
    refresh();
  };

  const control = (kind: PermissionKind) => {
    const state = status[kind];
    if (state === "granted") {
      return (
        <span className="card-status status-approved">
          <Icon name="check" size={14} /> Allowed
        </span>
      );
    }
    // A refused microphone is turned on in the system settings; computer sound is first asked here once.
    if (state === "denied" && (kind === "microphone" || asked[kind])) {
      return (
        <Button
          variant="secondary"
          size="sm"
          onClick={() =>
            void recorderFor(api)
              .openSettings(kind)
              .catch(() => {})
          }
        >
          Open System Settings
        </Button>
      );
    }
    return (
      <Button variant="primary" size="sm" onClick={() => void allow(kind)}>
        Allow
      </Button>
    );
  };

  return (
    <section className="card permissions" aria-label="Permissions for recording">
      <div className="card-kicker">Before you record</div>
      <p>
        Vantle needs two permissions from macOS. Audio is sent to Vek a minute at a time to be transcribed, then thrown
        away.
      </p>
      <ul className="permission-list">
        {PERMISSION_KINDS.map((kind) => (
          <li key={kind} className="permission-row">
            <div className="permission-text">
              <span className="permission-title">{PERMISSION_TEXTS[kind].title}</span>
              <span className="permission-why">{PERMISSION_TEXTS[kind].why}</span>
            </div>
            {control(kind)}
          </li>
        ))}
      </ul>
      {status.screen !== "granted" && asked.screen && (
        <p className="card-hint">
          After you turn on Screen Recording for Vantle in System Settings, quit and reopen Vantle.
        </p>
      )}
      <div className="card-actions">
        <Button variant="ghost" size="sm" onClick={onCancel}>
          Not now
        </Button>
      </div>
    </section>
  );
}
