import { useEffect, useRef } from "react";
import { resetNav } from "../../data/router";

/** A shell that goes away (sign-out, another workspace, the other shell) leaves the next one at home. */
export function useResetNavOnLeave(): void {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      // A development remount runs this clean-up and mounts again at once: only a real leave resets.
      queueMicrotask(() => {
        if (!mounted.current) resetNav();
      });
    };
  }, []);
}
