// The action state every interactive card keeps: which action runs, and the text of the last failure.
import { useCallback, useState } from "react";
import { ApiError } from "../../data/api";

export const FALLBACK_ACTION_ERROR = "That did not go through. Try again.";

export function actionErrorText(failure: unknown): string {
  return failure instanceof ApiError ? failure.message : FALLBACK_ACTION_ERROR;
}

export interface CardAction {
  busy: string | null;
  error: string | null;
  /** Runs the task as the action of that name; true when it succeeded. */
  run: (name: string, task: () => Promise<unknown>) => Promise<boolean>;
}

export function useCardAction(): CardAction {
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const run = useCallback(async (name: string, task: () => Promise<unknown>) => {
    setBusy(name);
    setError(null);
    try {
      await task();
      return true;
    } catch (failure) {
      setError(actionErrorText(failure));
      return false;
    } finally {
      setBusy(null);
    }
  }, []);
  return { busy, error, run };
}
