import { useCallback, useEffect, useState } from "react";
import { useApi } from "../../data/app";
import { recorderFor, type RecorderStatus } from "../../desktop/recorder";

/**
 * The recorder's status, asked at mount and at every focus of the window, so a permission turned on in
 * the system settings shows when the user comes back. Null while unknown or after a failure.
 */
export function useRecorderStatus(): { status: RecorderStatus | null; refresh: () => void } {
  const api = useApi();
  const [status, setStatus] = useState<RecorderStatus | null>(null);
  const refresh = useCallback(() => {
    recorderFor(api)
      .status()
      .then(
        (answer) => setStatus(answer ?? null),
        () => setStatus(null),
      );
  }, [api]);

  useEffect(() => {
    refresh();
    window.addEventListener("focus", refresh);
    return () => window.removeEventListener("focus", refresh);
  }, [refresh]);

  return { status, refresh };
}
