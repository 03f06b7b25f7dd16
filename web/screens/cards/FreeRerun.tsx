// The user's one free retry of an answer that was not right, with what was wrong in their words.
import { useEffect, useRef, useState } from "react";
import { ApiError } from "../../data/api";
import { useApi } from "../../data/app";
import type { Message } from "../../data/types";
import { Button } from "../../ui/Button";
import { CardError } from "./CardError";
import { idOf, readAnswer, type PayloadObject } from "./payload";
import { actionErrorText } from "./useCardAction";
import { useMessagePatch } from "./useMessagePatch";

/** Service answers that end the offer on this card. */
export const RERUN_REFUSAL_CODES: ReadonlySet<string> = new Set([
  "not_found",
  "not_finished",
  "chained",
  "already_rerun",
  "over_limit",
]);

export function FreeRerun({ message, payload }: { message: Message; payload: PayloadObject }) {
  const api = useApi();
  const { patchPayload } = useMessagePatch();
  const [boxOpen, setBoxOpen] = useState(false);
  const [feedback, setFeedback] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [rerunDone, setRerunDone] = useState(false);
  const box = useRef<HTMLTextAreaElement>(null);
  const { freeRerun } = readAnswer(payload);
  const runId = idOf(message.run_id);

  useEffect(() => {
    if (boxOpen) box.current?.focus();
  }, [boxOpen]);

  if (rerunDone || freeRerun === "used") {
    return (
      <p className="card-status" tabIndex={-1}>
        Rerunning free. A fresh answer is on its way.
      </p>
    );
  }
  if (refusal !== null) {
    return (
      <p className="card-hint" role="status" tabIndex={-1}>
        {refusal}
      </p>
    );
  }
  if (freeRerun !== "offered" || runId === null) return null;
  if (!boxOpen) {
    return (
      <Button variant="ghost" size="sm" className="rerun-trigger" onClick={() => setBoxOpen(true)}>
        Not right? Rerun free
      </Button>
    );
  }

  const wanted = feedback.trim();
  const send = async () => {
    setSending(true);
    setError(null);
    try {
      await api.freeRerun(runId, wanted);
      setRerunDone(true);
      patchPayload(message, { free_rerun: "used" });
    } catch (failure) {
      if (failure instanceof ApiError && RERUN_REFUSAL_CODES.has(failure.code)) setRefusal(failure.message);
      else setError(actionErrorText(failure));
    } finally {
      setSending(false);
    }
  };
  const fieldId = `rerun-${message.id}`;
  return (
    <div className="rerun-box">
      <label className="field-label" htmlFor={fieldId}>
        What was wrong?
      </label>
      <textarea
        id={fieldId}
        ref={box}
        value={feedback}
        placeholder="Be specific so Vek can fix it."
        onChange={(event) => setFeedback(event.target.value)}
      />
      <p className="card-hint">
        Free reruns fix the original task. Asking for new work beyond it may be billed normally.
      </p>
      <div className="card-actions">
        <Button variant="primary" size="sm" busy={sending} disabled={wanted === ""} onClick={send}>
          Rerun free
        </Button>
        <Button variant="ghost" size="sm" disabled={sending} onClick={() => setBoxOpen(false)}>
          Cancel
        </Button>
      </div>
      <CardError error={error} />
    </div>
  );
}
