import { focusManager, QueryClient } from "@tanstack/react-query";

// The window coming back to the front counts as focus, not only the page becoming visible again:
// someone returning from the system browser never hid this window.
focusManager.setEventListener((handleFocus) => {
  if (typeof window === "undefined") return;
  const listener = () => handleFocus();
  window.addEventListener("visibilitychange", listener, false);
  window.addEventListener("focus", listener, false);
  return () => {
    window.removeEventListener("visibilitychange", listener);
    window.removeEventListener("focus", listener);
  };
});

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { retry: 1, refetchOnWindowFocus: false, staleTime: 30_000 },
      mutations: { retry: false },
    },
  });
}
