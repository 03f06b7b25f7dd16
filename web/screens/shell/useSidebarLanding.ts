// In the one-pane layout the sidebar is a pane of its own: coming back to it (Back from a conversation or a
// page) or starting on it (after sign-in) would leave the focus on nothing, and the keyboard would start again
// at the top of the window. The focus goes to the entry of the view just left, else to the first entry once
// the entries have come (while the list of conversations loads, "Add a channel" would be the first).
import { useLayoutEffect, useRef, type RefObject } from "react";
import { useNav } from "../../data/router";
import { focusIsLost, takeLostFocus } from "../../ui/focus";
import { useNarrowLayout } from "./useNarrowLayout";

export function useSidebarLanding(nav: RefObject<HTMLElement | null>, entriesHaveCome = true): void {
  const narrow = useNarrowLayout();
  const { view } = useNav();
  const sidebarPane = narrow && view.name === "home";
  const lastActive = useRef<Element | null>(null);
  const landing = useRef(true);
  // Every render, since the entries come as their lists load.
  useLayoutEffect(() => {
    if (!sidebarPane) {
      lastActive.current = nav.current?.querySelector('[aria-current="page"]') ?? lastActive.current;
      landing.current = true;
      return;
    }
    if (!landing.current) return;
    if (!focusIsLost()) {
      landing.current = false;
      return;
    }
    if (takeLostFocus(lastActive.current)) landing.current = false;
    else if (entriesHaveCome && takeLostFocus(nav.current?.querySelector(".sidebar-scroll .nav-item")))
      landing.current = false;
  });
}
