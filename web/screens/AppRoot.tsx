import { useEffect, useRef, useState } from "react";
import { useApp } from "../data/app";
import { deepLinkListeners, listenForDeepLinks } from "../desktop/bridge";
import { recordIntent } from "../desktop/meetingStores";
import { useUpdateChecks } from "../desktop/updates/updates";
import { VekAvatar } from "../ui/Avatars";
import { Onboarding } from "./signin/Onboarding";
import { SignedInRoot } from "./shell/SignedInRoot";
import type { SlackReturn } from "./signin/useSlackSignIn";

interface InviteArrival {
  token: string;
}

/** Decides what the window shows and receives every link the program is opened with. */
export function AppRoot() {
  const { session, restoring } = useApp();
  useUpdateChecks();
  // Each arrival is its own object, so the same link twice is still news to the sign-in screens.
  const [invite, setInvite] = useState<InviteArrival | null>(null);
  const [slackReturn, setSlackReturn] = useState<SlackReturn | null>(null);

  useEffect(() => {
    const unsubscribe = deepLinkListeners.subscribe((intent) => {
      if (intent.kind === "invite") setInvite({ token: intent.token });
      else if (intent.kind === "slack") setSlackReturn({ ...intent });
      else recordIntent.set();
    });
    let stop: (() => void) | null = null;
    let gone = false;
    listenForDeepLinks().then(
      (fn) => {
        if (gone) fn();
        else stop = fn;
      },
      () => {},
    );
    return () => {
      gone = true;
      unsubscribe();
      stop?.();
    };
  }, []);

  // An arrival acts on one sign-in screen only: once someone signs in, what that screen was given
  // is spent, so the next sign-out shows neither a stale Slack error nor a used invite again.
  const signedOut = !restoring && !session;
  const shown = useRef<{ invite: InviteArrival | null; slack: SlackReturn | null }>({ invite: null, slack: null });
  useEffect(() => {
    if (signedOut) shown.current = { invite, slack: slackReturn };
  }, [signedOut, invite, slackReturn]);
  useEffect(() => {
    if (!session) return;
    const spent = shown.current;
    shown.current = { invite: null, slack: null };
    if (spent.invite) setInvite((cur) => (cur === spent.invite ? null : cur));
    if (spent.slack) setSlackReturn((cur) => (cur === spent.slack ? null : cur));
  }, [session]);

  if (restoring) {
    // A status, so its name is one that assistive technology may give (a plain div may not be named).
    return (
      <div className="splash" role="status" aria-busy="true" aria-label="Opening Vantle">
        <VekAvatar size={56} />
      </div>
    );
  }
  if (session) return <SignedInRoot key={String(session.workspace.id)} />;
  return <Onboarding inviteToken={invite?.token ?? null} slackReturn={slackReturn} />;
}
