import { Button } from "../../ui/Button";
import { LiveRegion } from "../../ui/LiveRegion";
import { SlackMark } from "./SlackMark";
import type { SlackFlow } from "./useSlackSignIn";

export function SlackSignInBlock({ slack }: { slack: SlackFlow }) {
  return (
    <div className="onb-slack">
      <div className="onb-or" aria-hidden="true">
        <span>or</span>
      </div>
      <Button size="lg" busy={slack.phase === "finishing"} onClick={() => void slack.start()}>
        <SlackMark />
        {" Sign in with Slack"}
      </Button>
      <LiveRegion>
        {slack.phase === "browser" && (
          <p className="field-help">Finish in your browser. Vantle opens again when Slack is done.</p>
        )}
      </LiveRegion>
      {slack.phase === "idle" && !slack.error && (
        <p className="field-help">For teams that use Vek in Slack: record meetings and see usage.</p>
      )}
      {slack.error && (
        <p className="field-error" role="alert">
          {slack.error}
        </p>
      )}
    </div>
  );
}
