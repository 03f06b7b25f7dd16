import { useState, type FormEvent } from "react";
import { useApi } from "../../data/app";
import { Button } from "../../ui/Button";
import { CodeCheck } from "./CodeCheck";
import { EmailField, Field } from "./Field";
import { useSubmission } from "./useSubmission";
import type { OnMode } from "./modes";
import { isEmailLike } from "./signInRules";

export function SignUpForm({ onMode }: { onMode: OnMode }) {
  const api = useApi();
  const [email, setEmail] = useState("");
  const [name, setName] = useState("");
  const [workspace, setWorkspace] = useState("");
  const { busy, error, run } = useSubmission();
  const [sent, setSent] = useState(false);

  const form = () => ({ email: email.trim(), display_name: name.trim(), workspace_name: workspace.trim() });
  const ready = isEmailLike(email) && name.trim() !== "" && workspace.trim() !== "";

  if (sent) {
    return <CodeCheck email={email.trim()} onBack={() => setSent(false)} onResend={() => api.signUp(form())} />;
  }

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !ready) return;
    await run(async () => {
      await api.signUp(form());
      setSent(true);
    });
  };

  return (
    <form className="onb-form" noValidate onSubmit={submit}>
      <h1>Create a workspace</h1>
      <p className="onb-lede">Vek works for your whole team. Start the workspace, then invite them.</p>
      <EmailField label="Work email" id="su-email" autoFocus value={email} onChange={setEmail} />
      <Field label="Your name" id="su-name">
        <input
          id="su-name"
          autoComplete="name"
          placeholder="Alex Rivera"
          value={name}
          onChange={(e) => setName(e.currentTarget.value)}
        />
      </Field>
      <Field label="Workspace name" id="su-ws" help="Usually your company or team.">
        <input
          id="su-ws"
          autoComplete="organization"
          placeholder="Acme Inc."
          value={workspace}
          onChange={(e) => setWorkspace(e.currentTarget.value)}
        />
      </Field>
      {error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
      <Button type="submit" variant="primary" size="lg" busy={busy} disabled={!ready}>
        Email me a code
      </Button>
      <p className="onb-switch">
        {"Already have a workspace? "}
        <button type="button" className="link-btn" onClick={() => onMode("signin")}>
          Sign in
        </button>
      </p>
    </form>
  );
}
