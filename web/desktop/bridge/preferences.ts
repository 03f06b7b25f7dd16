// Preferences kept in local storage: the theme and the chosen server.
const THEME_KEY = "vek.theme";
const SERVER_URL_KEY = "vek.serverUrl";

export type Theme = "light" | "dark" | "system";

export function applyTheme(theme: Theme): void {
  const root = document.documentElement;
  if (theme === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}

export const prefs = {
  theme(): Theme {
    try {
      const value = localStorage.getItem(THEME_KEY);
      return value === "light" || value === "dark" ? value : "system";
    } catch {
      return "system";
    }
  },
  setTheme(theme: Theme): void {
    try {
      localStorage.setItem(THEME_KEY, theme);
    } catch {
      // The theme still applies for this page.
    }
    applyTheme(theme);
  },
  serverUrl(): string | null {
    try {
      return localStorage.getItem(SERVER_URL_KEY);
    } catch {
      return null;
    }
  },
  setServerUrl(url: string): void {
    try {
      localStorage.setItem(SERVER_URL_KEY, url);
    } catch {
      // Kept for this page only.
    }
  },
};
