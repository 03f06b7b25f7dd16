import { useEffect, useRef, useState, type FormEvent } from "react";
import { useApp } from "../../data/app";
import { deviceName } from "../../desktop/bridge";
import { Button } from "../../ui/Button";
import { EmailField, Field } from "./Field";
import { useSubmission } from "./useSubmission";
import type { OnMode } from "./modes";
import { inviteCredential, inviteValue, isEmailLike } from "./signInRules";

export function JoinForm({ initialToken, onMode }: { initialToken: string | null; onMode: OnMode }) {
  const { api, signedIn } = useApp();
  const [invite, setInvite] = useState(initialToken ?? "");
  const [email, setEmail] = useState("");
  const [name, setName] = useState("");
  const { busy, error, run } = useSubmission();

  const lastToken = useRef(initialToken);
  useEffect(() => {
    if (initialToken === lastToken.current) return;
    lastToken.current = initialToken;
    if (initialToken) setInvite(initialToken);
  }, [initialToken]);

  const value = inviteValue(invite);
  const ready = value !== "" && isEmailLike(email) && name.trim() !== "";

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !ready) return;
    await run(async () => {
      const result = await api.acceptInvite({
        ...inviteCredential(value),
        email: email.trim(),
        display_name: name.trim(),
        device_name: await deviceName(),
      });
      await signedIn(result, api);
    });
  };

  return (
    <form className="onb-form" noValidate onSubmit={submit}>
      <h1>Join your team</h1>
      <p className="onb-lede">
        {initialToken
          ? "Your invite is ready. Use the address it was sent to."
          : "Paste the invite code or link from your email."}
      </p>
      {!initialToken && (
        <Field label="Invite code" id="inv-token">
          <input
            id="inv-token"
            autoFocus
            autoCapitalize="off"
            spellCheck={false}
            placeholder="vantle://invite/... or the code"
            value={invite}
            onChange={(e) => setInvite(e.currentTarget.value)}
          />
        </Field>
      )}
      <EmailField
        label="The email the invite went to"
        id="inv-email"
        autoFocus={!!initialToken}
        value={email}
        onChange={setEmail}
      />
      <Field label="Your name" id="inv-name" help="This is how your team and Vek will see you.">
        <input id="inv-name" autoComplete="name" value={name} onChange={(e) => setName(e.currentTarget.value)} />
      </Field>
      {error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
      <Button type="submit" variant="primary" size="lg" busy={busy} disabled={!ready}>
        Join
      </Button>
      <p className="onb-switch">
        <button type="button" className="link-btn" onClick={() => onMode("signin")}>
          Sign in instead
        </button>
      </p>
    </form>
  );
}
