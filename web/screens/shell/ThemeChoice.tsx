import { useState } from "react";
import { prefs, type Theme } from "../../desktop/bridge";

const CHOICES: [Theme, string][] = [
  ["system", "Auto"],
  ["light", "Light"],
  ["dark", "Dark"],
];

/**
 * Stored and applied at once; the stored choice, not a theme given by the page's address, is shown. It sits
 * in the user menu, so its choices are the menu's own radio items.
 */
export function ThemeChoice() {
  const [theme, setTheme] = useState<Theme>(() => prefs.theme());
  return (
    <div className="theme-seg" role="group" aria-label="Appearance">
      {CHOICES.map(([value, label]) => (
        <button
          key={value}
          type="button"
          role="menuitemradio"
          aria-checked={theme === value}
          className={theme === value ? "is-on" : undefined}
          onClick={() => {
            prefs.setTheme(value);
            setTheme(value);
          }}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
