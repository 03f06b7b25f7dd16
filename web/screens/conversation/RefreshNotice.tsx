import { Button } from "../../ui/Button";

/** A refetch failed: what is shown stays, and the user learns it may be out of date. */
export function RefreshNotice({ onRetry }: { onRetry: () => void }) {
  return (
    <div className="refresh-notice" role="status">
      <span>This conversation did not refresh. Newer messages may be missing.</span>
      <Button variant="ghost" size="sm" onClick={onRetry}>
        Try again
      </Button>
    </div>
  );
}
