import { useEffect, useState } from "react";
import { appVersion } from "../../desktop/bridge";
import { updatesSupported } from "../../desktop/updates/updates";
import { UpdateMenuItem } from "./UpdateMenuItem";

/** The user menu's version line and, on the desktop platforms, its update entry. */
export function UpdateSection() {
  const [version, setVersion] = useState("");
  const [supported, setSupported] = useState(false);
  useEffect(() => {
    let gone = false;
    appVersion().then((v) => !gone && setVersion(v));
    updatesSupported().then(
      (s) => !gone && setSupported(s),
      () => {},
    );
    return () => {
      gone = true;
    };
  }, []);
  return (
    <div className="update-section">
      {/* An item of the user menu that only informs: the arrow keys reach it. */}
      <p className="user-pop-server" role="menuitem" aria-disabled="true" tabIndex={-1}>
        Vantle {version}
      </p>
      {supported && <UpdateMenuItem />}
    </div>
  );
}
