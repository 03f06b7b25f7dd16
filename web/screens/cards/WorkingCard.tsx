// Vek's progress on a request: the live steps with Stop, then a folded summary once the run ends.
import { useState } from "react";
import { useApi } from "../../data/app";
import type { Message } from "../../data/types";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { InlineMarkdown } from "../../ui/InlineMarkdown";
import { CardError } from "./CardError";
import { idOf, readWorking, type PayloadObject, type WorkingStep } from "./payload";
import { useCardAction } from "./useCardAction";
import { useMessagePatch } from "./useMessagePatch";

export const LIVE_STEPS = 6;

function Step({ step, current = false }: { step: WorkingStep; current?: boolean }) {
  return (
    <li className={current ? `line-${step.kind} is-current` : `line-${step.kind}`}>
      <InlineMarkdown text={step.text} />
    </li>
  );
}

export function WorkingCard({ message, payload }: { message: Message; payload: PayloadObject }) {
  const working = readWorking(payload);
  if (working.state === "working") return <LiveProgress message={message} payload={payload} />;
  return <FinishedProgress stopped={working.state === "stopped"} state={working.state} steps={working.lines} />;
}

function LiveProgress({ message, payload }: { message: Message; payload: PayloadObject }) {
  const api = useApi();
  const { patchPayload } = useMessagePatch();
  const { busy, error, run } = useCardAction();
  const { lines, stoppable } = readWorking(payload);
  const runId = idOf(message.run_id);
  const hidden = lines.length - LIVE_STEPS;
  const shown = hidden > 0 ? lines.slice(hidden) : lines;
  const stop = () =>
    runId !== null &&
    run("stop", async () => {
      await api.stopRun(runId);
      patchPayload(message, { state: "stopped", stoppable: false });
    });
  return (
    <div className="working" aria-live="polite" aria-atomic="false">
      <div className="working-head">
        <span className="pulse" aria-hidden="true" />
        <span className="working-title">Working on it</span>
        {stoppable && runId !== null && (
          <Button variant="ghost" size="sm" className="working-stop" busy={busy === "stop"} onClick={stop}>
            Stop
          </Button>
        )}
      </div>
      {shown.length > 0 && (
        <ol className="working-lines">
          {hidden > 0 && <li className="line-more">{`${hidden} earlier steps`}</li>}
          {shown.map((step, i) => (
            <Step key={hidden > 0 ? hidden + i : i} step={step} current={i === shown.length - 1} />
          ))}
        </ol>
      )}
      <CardError error={error} />
    </div>
  );
}

function FinishedProgress({ stopped, state, steps }: { stopped: boolean; state: string; steps: WorkingStep[] }) {
  const [open, setOpen] = useState(false);
  const has = steps.length > 0;
  return (
    <div className={`working working-done state-${state}`}>
      <button
        type="button"
        className="working-toggle"
        aria-expanded={open}
        disabled={!has}
        onClick={() => setOpen((o) => !o)}
      >
        <span className="working-state">
          <Icon name={stopped ? "x" : "check"} size={14} />
          {stopped ? "Stopped" : "Finished"}
        </span>
        {has && (
          <>
            <span className="working-count">{steps.length === 1 ? "1 step" : `${steps.length} steps`}</span>
            <Icon name="chevronDown" size={14} className={open ? "rot" : undefined} />
          </>
        )}
      </button>
      {open && has && (
        <ol className="working-lines">
          {steps.map((step, i) => (
            <Step key={i} step={step} />
          ))}
        </ol>
      )}
    </div>
  );
}
