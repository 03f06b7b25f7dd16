import { useEffect } from "react";
import { currentNav, navigate, useNav, type NavPatch } from "../../data/router";

/**
 * At home on a wide window, moves on to `target` in place of the home entry, so Back does not return to
 * an empty home. On a narrow window home stays: it is the sidebar pane. No target, no move.
 */
export function useHomeRedirect(narrow: boolean, target: NavPatch | null): void {
  const atHome = useNav().view.name === "home";
  const targetText = target ? JSON.stringify(target) : null;
  useEffect(() => {
    // The render saw home, but the effect may run after the person's own first step (a press that came
    // before React got to it): that step stands.
    if (narrow || !atHome || targetText === null || currentNav().view.name !== "home") return;
    navigate(JSON.parse(targetText) as NavPatch, { replace: true });
  }, [narrow, atHome, targetText]);
}
