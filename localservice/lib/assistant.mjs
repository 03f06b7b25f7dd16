// The scripted assistant, in the DM, in any thread, or when a channel message mentions @Vek: a
// progress card that takes its steps one by one and can be stopped, then an answer with its receipt.
// Asked at the top of a channel, he shows his progress in the asking message's thread and answers in
// the channel; in the DM both stand at the top, in a thread both go into it.
import { addMessage, findById } from "./world.mjs";

const MENTION = /(^|[^\w])@vek\b/i;
const STEPS = [
  { kind: "reasoning", text: "Reading your message" },
  { kind: "plain", text: "Looking through the workspace" },
  { kind: "plain", text: "Read **3** pages and `#general`" },
  { kind: "reasoning", text: "Putting the answer together" },
];

export function createAssistant({ world, hub }) {
  const timers = new Set();
  const stopped = new Set();
  const reruns = new Set(); // run ids started by a free rerun
  let delayMs = 300;
  let stepMs = 0;
  let enabled = true;
  let runs = 0;

  const later = (fn, ms) => {
    const timer = setTimeout(() => {
      timers.delete(timer);
      fn();
    }, ms);
    timers.add(timer);
    return timer;
  };
  // The next step of each run whose card is waiting for one, so that a test can take it at once.
  const waiting = new Map();
  const nextStep = (runId, fn) => {
    const timer = later(() => {
      waiting.delete(runId);
      fn();
    }, stepMs);
    waiting.set(runId, { timer, fn });
  };
  const dropStep = (runId) => {
    const next = waiting.get(runId);
    if (!next) return null;
    waiting.delete(runId);
    clearTimeout(next.timer);
    timers.delete(next.timer);
    return next.fn;
  };
  const tell = (message, type, threadRootId) => {
    hub.publish(message, type);
    if (type === "message.created" && threadRootId != null) {
      hub.publish(findById(world.messages, threadRootId), "message.updated");
    }
  };

  // Where the progress card goes for a run asked by `asking` (a message, or the answer rerun).
  const progressRoot = (conversation, asking) =>
    asking.thread_root_id ?? (conversation.kind === "channel" ? asking.id : null);

  function reply(conversation, asking, prompt, rerun) {
    runs += 1;
    const runId = `run-live-${runs}`;
    if (rerun) reruns.add(runId);
    const threadRootId = asking.thread_root_id ?? null;
    const workingRootId = progressRoot(conversation, asking);
    const working = addMessage(world, {
      conversation_id: conversation.id, thread_root_id: workingRootId, kind: "working", run_id: runId,
      payload: { state: "working", stoppable: true, lines: [STEPS[0]] },
    });
    tell(working, "message.created", workingRootId);
    // Each further step after stepMs (all at the end when it is 0), the answer delayMs after the last.
    const step = (n) => {
      if (stopped.has(runId)) return;
      if (n < STEPS.length) {
        working.payload = { ...working.payload, lines: STEPS.slice(0, n + 1) };
        working.edited_at = new Date().toISOString();
        tell(working, "message.updated");
        nextStep(runId, () => step(n + 1));
        return;
      }
      later(() => finish(), delayMs);
    };
    const finish = () => {
      if (stopped.has(runId)) return;
      working.payload = { ...working.payload, state: "finished", stoppable: false };
      working.edited_at = new Date().toISOString();
      tell(working, "message.updated");
      const snippet = prompt.replace(/\s+/g, " ").trim().slice(0, 80);
      const receipt = "Used 1 credit.";
      const answer = addMessage(world, {
        conversation_id: conversation.id, thread_root_id: threadRootId, kind: "answer", run_id: runId,
        body: `Here is what I found about "${snippet}".\n\n${receipt}`,
        payload: { artifacts: [], receipt, free_rerun: rerun ? "" : "offered" },
      });
      tell(answer, "message.created", threadRootId);
    };
    if (stepMs > 0) nextStep(runId, () => step(1));
    else later(() => {
      if (stopped.has(runId)) return;
      working.payload = { ...working.payload, lines: STEPS };
      finish();
    }, delayMs);
  }

  return {
    answer(conversation, message) {
      if (!enabled) return;
      const asked = conversation.kind === "vek_dm" || message.thread_root_id != null || MENTION.test(message.body);
      if (asked) later(() => reply(conversation, message, message.body, false), delayMs);
    },
    rerun(conversation, answer, feedback) {
      if (enabled) later(() => reply(conversation, answer, feedback || "the same question again", true), delayMs);
    },
    stop(runId) {
      stopped.add(runId);
      dropStep(runId);
    },
    /** Takes the next step of every run waiting for one now; answers how many moved on. */
    step() {
      const due = [...waiting.keys()].map(dropStep);
      for (const fn of due) fn();
      return due.length;
    },
    isRerun: (runId) => reruns.has(runId),
    configure({ delay_ms, step_ms, enabled: on } = {}) {
      if (Number.isInteger(delay_ms) && delay_ms >= 0) delayMs = delay_ms;
      if (Number.isInteger(step_ms) && step_ms >= 0) stepMs = step_ms;
      if (typeof on === "boolean") enabled = on;
      return { delay_ms: delayMs, step_ms: stepMs, enabled };
    },
    reset() {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
      waiting.clear();
      stopped.clear();
      reruns.clear();
      delayMs = 300;
      stepMs = 0;
      enabled = true;
    },
  };
}
