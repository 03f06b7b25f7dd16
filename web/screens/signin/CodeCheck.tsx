import { useRef, useState } from "react";
import { ChooseWorkspaceError } from "../../data/api";
import { useApp } from "../../data/app";
import type { Id, VerifyForm, WorkspaceChoice } from "../../data/types";
import { deviceName, platformName } from "../../desktop/bridge";
import { useLandingFocus } from "../../ui/focus";
import { LiveRegion } from "../../ui/LiveRegion";
import { CodeInput } from "./CodeInput";
import { LinkSeparator } from "./LinkSeparator";
import { signInErrorText } from "./signInRules";

export interface CodeCheckProps {
  email: string;
  onBack: () => void;
  onResend: () => Promise<unknown>;
}

/** The code screen, and the workspace picker when the address belongs to more than one. */
export function CodeCheck({ email, onBack, onResend }: CodeCheckProps) {
  const { api, signedIn } = useApp();
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [workspaces, setWorkspaces] = useState<WorkspaceChoice[] | null>(null);
  const [code, setCode] = useState("");
  const [resent, setResent] = useState(false);
  // One check at a time, even if completion is reported again before the busy state renders.
  const checking = useRef(false);
  // The picker replaces the code boxes, which had the focus: its first workspace takes it.
  const landing = useLandingFocus();

  const check = async (digits: string, workspaceId?: Id) => {
    if (checking.current) return;
    checking.current = true;
    setBusy(true);
    setError(null);
    try {
      const form: VerifyForm = {
        email,
        code: digits,
        device_name: await deviceName(),
        platform: await platformName(),
      };
      if (workspaceId !== undefined) form.workspace_id = workspaceId;
      await signedIn(await api.verify(form), api);
    } catch (e) {
      if (e instanceof ChooseWorkspaceError) {
        setWorkspaces(e.workspaces);
      } else {
        setError(signInErrorText(e));
        // The picker keeps the code, so another choice is not sent with an empty one.
        if (workspaceId === undefined) setCode("");
      }
    } finally {
      checking.current = false;
      setBusy(false);
    }
  };

  const resend = () => {
    setResent(true);
    onResend().catch(() => {});
  };

  const back = (
    <button type="button" className="link-btn" onClick={onBack}>
      Use a different email
    </button>
  );
  const links = (
    <p className="onb-switch">
      {back}
      <LinkSeparator />
      <button type="button" className="link-btn" disabled={resent} onClick={resend}>
        {resent ? "Sent another code" : "Send a new code"}
      </button>
    </p>
  );

  if (workspaces) {
    return (
      <div className="onb-form">
        <h1>Pick a workspace</h1>
        <p className="onb-lede">{email} belongs to more than one.</p>
        <ul className="ws-choices">
          {workspaces.map((w, i) => (
            <li key={String(w.id)}>
              <button
                ref={i === 0 ? landing : undefined}
                type="button"
                className="ws-choice"
                disabled={busy}
                onClick={() => void check(code, w.id)}
              >
                <span className="ws-mark" aria-hidden="true">
                  {Array.from(w.name)[0] ?? ""}
                </span>
                {w.name}
              </button>
            </li>
          ))}
        </ul>
        {error && (
          <p className="field-error" role="alert">
            {error}
          </p>
        )}
        {/* After a failed choice, the way back to the e-mail step. */}
        {error && <p className="onb-switch">{back}</p>}
      </div>
    );
  }

  return (
    <div className="onb-form">
      <h1>Check your email</h1>
      <p className="onb-lede">
        We sent a code to <strong>{email}</strong>. It works for 10 minutes.
      </p>
      <CodeInput value={code} onChange={setCode} onComplete={(digits) => void check(digits)} disabled={busy} />
      {error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
      <LiveRegion>
        {busy && (
          <p className="field-help onb-checking">
            <span className="spinner" aria-hidden="true" />
            Checking
          </p>
        )}
      </LiveRegion>
      {links}
    </div>
  );
}
