// Placeholder entry until the app root takes its place: shows that the bundle, fonts and bridge work.
import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import "./assets/fonts.css";
import "./assets/placeholder.css";
import vekAvatar from "./assets/vek-avatar.png";
import { loadPlatform } from "./desktop/platform";

function Placeholder() {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    if (!window.__VANTLE_HOST__) return;
    loadPlatform("app")
      .then((app) => app.getVersion())
      .then(setVersion, () => setVersion(null));
  }, []);
  return (
    <main className="placeholder">
      <img src={vekAvatar} width={96} height={96} alt="Vek" />
      <h1 className="placeholder-title">Vantle</h1>
      {version && <p>Version {version}</p>}
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
