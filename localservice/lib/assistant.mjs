// The scripted assistant: a progress card that finishes, then an answer, in the DM, in any thread,
// or when a channel message mentions @Vek.
import { addMessage, findById } from "./world.mjs";

const MENTION = /(^|[^\w])@vek\b/i;

export function createAssistant({ world, hub }) {
  const timers = new Set();
  const stopped = new Set();
  let delayMs = 300;
  let enabled = true;
  let runs = 0;

  const later = (fn, ms) => {
    const timer = setTimeout(() => {
      timers.delete(timer);
      fn();
    }, ms);
    timers.add(timer);
  };

  function reply(conversation, threadRootId, prompt) {
    runs += 1;
    const runId = `run-live-${runs}`;
    const working = addMessage(world, {
      conversation_id: conversation.id, thread_root_id: threadRootId, kind: "working", run_id: runId,
      payload: { state: "working", stoppable: true, lines: [{ kind: "reasoning", text: "Reading your message" }] },
    });
    hub.publish(working, "message.created");
    if (threadRootId != null) hub.publish(findById(world.messages, threadRootId), "message.updated");
    later(() => {
      if (stopped.has(runId)) return;
      working.payload = {
        state: "done", stoppable: false,
        lines: [...working.payload.lines, { kind: "plain", text: "Checked the workspace" }],
      };
      working.edited_at = new Date().toISOString();
      hub.publish(working, "message.updated");
      const snippet = prompt.replace(/\s+/g, " ").trim().slice(0, 80);
      const answer = addMessage(world, {
        conversation_id: conversation.id, thread_root_id: threadRootId, kind: "answer", run_id: runId,
        body: `Here is what I found about "${snippet}".\n\nUsed 1 credit.`,
        payload: { artifacts: [], receipt: "Used 1 credit.", free_rerun: "offered" },
      });
      hub.publish(answer, "message.created");
      if (threadRootId != null) hub.publish(findById(world.messages, threadRootId), "message.updated");
    }, delayMs);
  }

  return {
    answer(conversation, message) {
      if (!enabled) return;
      const asked = conversation.kind === "vek_dm" || message.thread_root_id != null || MENTION.test(message.body);
      if (asked) later(() => reply(conversation, message.thread_root_id, message.body), delayMs);
    },
    rerun(conversation, answer, feedback) {
      if (enabled) later(() => reply(conversation, answer.thread_root_id, feedback || "the same question again"), delayMs);
    },
    stop(runId) {
      stopped.add(runId);
    },
    configure({ delay_ms, enabled: on } = {}) {
      if (Number.isInteger(delay_ms) && delay_ms >= 0) delayMs = delay_ms;
      if (typeof on === "boolean") enabled = on;
      return { delay_ms: delayMs, enabled };
    },
    reset() {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
      stopped.clear();
      delayMs = 300;
      enabled = true;
    },
  };
}
