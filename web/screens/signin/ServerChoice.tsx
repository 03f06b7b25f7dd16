import { useState } from "react";
import { SERVICE_URL, STAGING_SERVICE_URL } from "../../data/api";
import { useApp } from "../../data/app";

const hostOf = (url: string) => {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
};

export function ServerChoice() {
  const { serverUrl, setServerUrl } = useApp();
  // Open at first show when a non-default server is in use; afterwards the person decides.
  const [startOpen] = useState(() => serverUrl !== SERVICE_URL);
  return (
    <details className="onb-advanced" open={startOpen}>
      <summary>Advanced</summary>
      <fieldset>
        <legend className="sr-only">Server</legend>
        <label className="radio">
          <input
            type="radio"
            name="server"
            checked={serverUrl === SERVICE_URL}
            onChange={() => setServerUrl(SERVICE_URL)}
          />
          {hostOf(SERVICE_URL)}
        </label>
        <label className="radio">
          <input
            type="radio"
            name="server"
            checked={serverUrl === STAGING_SERVICE_URL}
            onChange={() => setServerUrl(STAGING_SERVICE_URL)}
          />
          {`Use staging (${hostOf(STAGING_SERVICE_URL)})`}
        </label>
      </fieldset>
    </details>
  );
}
