import { Button } from "../../ui/Button";

export interface RowConfirmProps {
  confirmLabel: string;
  backLabel: string;
  busy: boolean;
  onConfirm: () => void;
  onBack: () => void;
}

/** The second step of a destructive action: the button that does it and the one that backs out. */
export function RowConfirm({ confirmLabel, backLabel, busy, onConfirm, onBack }: RowConfirmProps) {
  return (
    <div className="row-confirm">
      <Button variant="primary" size="sm" busy={busy} onClick={onConfirm}>
        {confirmLabel}
      </Button>
      <Button variant="ghost" size="sm" onClick={onBack}>
        {backLabel}
      </Button>
    </div>
  );
}
