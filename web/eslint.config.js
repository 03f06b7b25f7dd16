// Lint rules of the web client: the recommended sets, the rules of hooks, and the direction in which the
// layers may import one another (screens -> data, desktop, ui; data -> desktop; ui -> desktop; desktop ->
// nothing of the app), so a wrong import fails the check instead of tangling the layers.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Beyond desktop/ the bridge is one module: its files, and the platform modules it loads on first use,
// stay behind it.
const bridgeFromOutside = {
  regex: "(^|/)desktop/(bridge/|platform(/|$))",
  message: "Import the desktop bridge through desktop/bridge.",
};

/** Files that may not import the named layers, however many folders up the import climbs. */
function mayNotImport(files, layers, message, { outsideDesktop = true } = {}) {
  const patterns = layers.length ? [{ regex: `^(\\.\\./)+(${layers.join("|")})(/|$)`, message }] : [];
  if (outsideDesktop) patterns.push(bridgeFromOutside);
  return { files, rules: { "no-restricted-imports": ["error", { patterns }] } };
}

export default defineConfig(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A leading underscore marks a parameter that is there for its position only.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  { files: ["*.config.{js,ts}"], languageOptions: { globals: globals.node } },
  mayNotImport(["desktop/**"], ["data", "ui", "screens"], "desktop/ imports nothing of the app's other layers.", {
    outsideDesktop: false,
  }),
  mayNotImport(["data/**"], ["ui", "screens"], "data/ imports no layer but desktop/."),
  mayNotImport(["ui/**"], ["data", "screens"], "ui/ imports neither data/ nor screens/."),
  mayNotImport(["screens/**", "*.ts", "*.tsx"], []),
);
