import { useCallback, useEffect, useRef, useState } from "react";

/**
 * Runs sends strictly one after another in the order given; each waits for the one before it to finish,
 * whatever its outcome. `inFlight` counts those handed over and not yet finished.
 */
export function useSendQueue() {
  const chain = useRef<Promise<unknown>>(Promise.resolve());
  const [inFlight, setInFlight] = useState(0);
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const enqueue = useCallback(<T>(run: () => Promise<T>): Promise<T> => {
    setInFlight((n) => n + 1);
    const step = chain.current.then(run);
    chain.current = step.catch(() => {});
    return step.finally(() => {
      if (mounted.current) setInFlight((n) => n - 1);
    });
  }, []);

  return { enqueue, inFlight, mounted };
}
