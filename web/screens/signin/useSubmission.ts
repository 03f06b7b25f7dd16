import { useState } from "react";
import { signInErrorText } from "./signInRules";

/** The busy flag and error text of a sign-in form that sends one request at a time. */
export function useSubmission() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const run = async (action: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (err) {
      setError(signInErrorText(err));
    } finally {
      setBusy(false);
    }
  };

  return { busy, error, run };
}
