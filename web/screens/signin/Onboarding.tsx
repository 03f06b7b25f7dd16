import { useEffect, useRef, useState } from "react";
import { useRecordIntent } from "../../desktop/meetingStores";
import { BrandMark } from "../BrandMark";
import { UpdateBanner } from "../update/UpdateBanner";
import { JoinForm } from "./JoinForm";
import type { Mode } from "./modes";
import { ServerChoice } from "./ServerChoice";
import { SignInForm } from "./SignInForm";
import { SignUpForm } from "./SignUpForm";
import { useSlackSignIn, type SlackReturn } from "./useSlackSignIn";

export interface OnboardingProps {
  inviteToken: string | null;
  slackReturn: SlackReturn | null;
}

/** The signed-out root: the card with the brand, the screen of the current mode and the server choice. */
export function Onboarding({ inviteToken, slackReturn }: OnboardingProps) {
  const [mode, setMode] = useState<Mode>(inviteToken ? "invite" : "signin");
  const slack = useSlackSignIn(slackReturn);
  const recordPending = useRecordIntent();

  const seen = useRef({ inviteToken, slackReturn });
  useEffect(() => {
    if (inviteToken === seen.current.inviteToken) return;
    seen.current.inviteToken = inviteToken;
    if (inviteToken) setMode("invite");
  }, [inviteToken]);
  useEffect(() => {
    if (slackReturn === seen.current.slackReturn) return;
    seen.current.slackReturn = slackReturn;
    if (slackReturn) setMode("signin");
  }, [slackReturn]);

  return (
    <main className="onboarding" data-drag-region="">
      <div className="onb-card">
        <BrandMark />
        {recordPending && (
          <p className="notice onb-record" role="status">
            Sign in, and Vantle opens ready to record your meeting.
          </p>
        )}
        {mode === "signin" && <SignInForm onMode={setMode} slack={slack} />}
        {mode === "signup" && <SignUpForm onMode={setMode} />}
        {mode === "invite" && <JoinForm initialToken={inviteToken} onMode={setMode} />}
        <ServerChoice />
      </div>
      <div className="onb-update">
        <UpdateBanner />
      </div>
    </main>
  );
}
