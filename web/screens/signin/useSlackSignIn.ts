import { useCallback, useEffect, useRef, useState } from "react";
import { useApp } from "../../data/app";
import { deviceName, openInBrowser, platformName, type DeepLinkIntent } from "../../desktop/bridge";
import { beginSlackSignIn, takeCodeVerifier } from "./pkce";
import { BROWSER_FAILED_TEXT, NO_VERIFIER_TEXT, signInErrorText, slackErrorText } from "./signInRules";

export type SlackReturn = Extract<DeepLinkIntent, { kind: "slack" }>;
export type SlackPhase = "idle" | "browser" | "finishing";

export interface SlackFlow {
  phase: SlackPhase;
  error: string | null;
  start: () => Promise<void>;
}

export function useSlackSignIn(slackReturn: SlackReturn | null): SlackFlow {
  const { api, serverUrl, signedIn } = useApp();
  const [phase, setPhase] = useState<SlackPhase>("idle");
  const [error, setError] = useState<string | null>(null);
  // Survives the double effect run of strict mode, so a return is acted on once and its
  // request's outcome is never thrown away.
  const handled = useRef<SlackReturn | null>(null);

  const start = useCallback(async () => {
    setError(null);
    try {
      const url = await beginSlackSignIn(serverUrl);
      setPhase("browser");
      await openInBrowser(url);
    } catch {
      setPhase("idle");
      setError(BROWSER_FAILED_TEXT);
    }
  }, [serverUrl]);

  useEffect(() => {
    if (!slackReturn || handled.current === slackReturn) return;
    handled.current = slackReturn;
    if ("error" in slackReturn) {
      takeCodeVerifier();
      setPhase("idle");
      setError(slackErrorText(slackReturn.error));
      return;
    }
    const verifier = takeCodeVerifier();
    if (!verifier) {
      setPhase("idle");
      setError(NO_VERIFIER_TEXT);
      return;
    }
    setPhase("finishing");
    setError(null);
    void (async () => {
      try {
        const result = await api.slackSignIn({
          code: slackReturn.code,
          code_verifier: verifier,
          device_name: await deviceName(),
          platform: await platformName(),
        });
        await signedIn(result, api);
      } catch (e) {
        setError(signInErrorText(e));
        setPhase("idle");
      }
    })();
  }, [slackReturn, api, signedIn]);

  return { phase, error, start };
}
