import { useCallback, useEffect, useRef, useState } from "react";
import { updateController } from "../../desktop/updates/updates";

/**
 * Runs sends strictly one after another in the order given; each waits for the one before it to finish,
 * whatever its outcome. `inFlight` counts those handed over and not yet finished. A send holds a restart
 * back from when it is handed over until its outcome is dealt with, even after the component went away:
 * `failed` puts the text somewhere that holds it before the send lets go.
 */
export function useSendQueue() {
  const chain = useRef<Promise<void>>(Promise.resolve());
  const [inFlight, setInFlight] = useState(0);
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const enqueue = useCallback((run: () => Promise<void>, failed: (error: unknown) => void): void => {
    setInFlight((n) => n + 1);
    const release = updateController.hold();
    const step = chain.current.then(async () => {
      try {
        await run();
      } catch (error) {
        failed(error);
      } finally {
        release();
        if (mounted.current) setInFlight((n) => n - 1);
      }
    });
    // Whatever this step did, the next one still runs.
    chain.current = step.catch(() => {});
  }, []);

  return { enqueue, inFlight };
}
