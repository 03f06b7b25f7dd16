import { useState, type FormEvent } from "react";
import { useApi } from "../../data/app";
import { Button } from "../../ui/Button";
import { CodeCheck } from "./CodeCheck";
import { EmailField } from "./Field";
import { LinkSeparator } from "./LinkSeparator";
import { useSubmission } from "./useSubmission";
import type { OnMode } from "./modes";
import { isEmailLike } from "./signInRules";
import { SlackSignInBlock } from "./SlackSignInBlock";
import type { SlackFlow } from "./useSlackSignIn";

export function SignInForm({ onMode, slack }: { onMode: OnMode; slack: SlackFlow }) {
  const api = useApi();
  const [email, setEmail] = useState("");
  const [step, setStep] = useState<"email" | "code">("email");
  const [sentTo, setSentTo] = useState("");
  const { busy, error, run } = useSubmission();

  if (step === "code") {
    return <CodeCheck email={sentTo} onBack={() => setStep("email")} onResend={() => api.requestCode(sentTo)} />;
  }

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !isEmailLike(email)) return;
    const address = email.trim();
    await run(async () => {
      await api.requestCode(address);
      setSentTo(address);
      setStep("code");
    });
  };

  return (
    <form className="onb-form" noValidate onSubmit={submit}>
      <h1>Sign in to Vantle</h1>
      <p className="onb-lede">We will email you a 6-digit code.</p>
      <EmailField label="Work email" id="signin-email" autoFocus required value={email} onChange={setEmail} />
      {error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
      <Button type="submit" variant="primary" size="lg" busy={busy} disabled={!isEmailLike(email)}>
        Email me a code
      </Button>
      <SlackSignInBlock slack={slack} />
      <p className="onb-switch">
        {"New to Vantle? "}
        <button type="button" className="link-btn" onClick={() => onMode("signup")}>
          Create a workspace
        </button>
        <LinkSeparator />
        <button type="button" className="link-btn" onClick={() => onMode("invite")}>
          I have an invite
        </button>
      </p>
    </form>
  );
}
