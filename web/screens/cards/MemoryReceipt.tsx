// Something Vek remembered: a question when it contradicts what he knew, or an offer to restore the
// earlier version when the new one replaced it.
import { useApi } from "../../data/app";
import type { Message } from "../../data/types";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { Markdown } from "../../ui/Markdown";
import { CardError } from "./CardError";
import { bodyOf, readMemoryReceipt, type PayloadObject } from "./payload";
import { useCardAction } from "./useCardAction";
import { useMessagePatch } from "./useMessagePatch";

export const MEMORY_RESOLUTION_TEXT: Readonly<Record<string, string>> = {
  restored: "Restored the earlier version.",
  kept: "Kept what you told me.",
  replaced: "Using the new version.",
};

export function MemoryReceipt({ message, payload }: { message: Message; payload: PayloadObject }) {
  const api = useApi();
  const { patchPayload } = useMessagePatch();
  const { busy, error, run } = useCardAction();
  const memory = readMemoryReceipt(payload);
  const { memoryId, resolution } = memory;
  const unresolved = resolution === "";
  const asking = memory.pendingContradiction && memory.previousContent !== "" && unresolved;
  const restorable = !asking && memory.superseded && memory.previousContent !== "" && memoryId !== null && unresolved;

  const resolve = (name: string, outcome: string, request: () => Promise<void>) =>
    run(name, async () => {
      await request();
      patchPayload(message, { resolution: outcome, pending_contradiction: false });
    });
  const resolutionText = Object.prototype.hasOwnProperty.call(MEMORY_RESOLUTION_TEXT, resolution)
    ? MEMORY_RESOLUTION_TEXT[resolution]
    : "";

  return (
    <div className={asking ? "memory card memory-ask" : "memory"}>
      <div className="memory-line">
        <Icon name="sparkle" size={14} />
        <Markdown text={bodyOf(message)} />
      </div>
      {asking && memoryId !== null && (
        <div className="card-actions">
          <Button
            variant="primary"
            size="sm"
            busy={busy === "keep"}
            disabled={busy !== null}
            onClick={() => resolve("keep", "kept", () => api.resolveContradiction(memoryId, true))}
          >
            Keep what I told you
          </Button>
          <Button
            variant="secondary"
            size="sm"
            busy={busy === "new"}
            disabled={busy !== null}
            onClick={() => resolve("new", "replaced", () => api.resolveContradiction(memoryId, false))}
          >
            Use the new version
          </Button>
        </div>
      )}
      {restorable && (
        <div className="card-actions">
          <Button
            variant="ghost"
            size="sm"
            busy={busy === "restore"}
            onClick={() => resolve("restore", "restored", () => api.restoreMemory(memoryId))}
          >
            Restore
          </Button>
        </div>
      )}
      {resolution !== "" && resolutionText !== "" && (
        <p className="card-status status-approved" tabIndex={-1}>
          {resolutionText}
        </p>
      )}
      <CardError error={error} />
    </div>
  );
}
