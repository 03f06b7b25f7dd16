// The decisions taken on Vek's cards, with the failures the service documents for each, and the
// controls that slow an answer down. Every change is told to subscribers as "message.updated".
import { createRequestRules, fail, json, noContent } from "./http.mjs";
import { canSeeConversation, now, sameId } from "./world.mjs";

const APPROVAL_DECISIONS = { approve: "approved", approve_always: "approved_always", deny: "denied" };
const DELEGATION_DECISIONS = { allow: "allowed", deny: "denied" };
const FREE_RERUNS_PER_PERSON = 5;

// Requests matching a rule wait before they are answered, so a busy state can be seen and tried.
export function createDelays() {
  const rules = createRequestRules((rule) => {
    const delay = Number(rule?.delay_ms);
    if (!Number.isInteger(delay) || delay < 0 || delay > 60_000) fail(422, "invalid_delay", "delay_ms must be 0 to 60000");
    return { delay };
  });
  return {
    add: rules.add,
    take: (method, pathname) => rules.take(method, pathname)?.delay ?? 0,
    list: rules.list,
    clear: rules.clear,
  };
}

export function registerCardControls(router, { delays }) {
  router.add("POST", "delays", ({ body }) => {
    delays.add(body);
    return noContent();
  });
  router.add("GET", "delays", () => json(200, delays.list()));
  router.add("DELETE", "delays", () => {
    delays.clear();
    return noContent();
  });
}

export function registerCards(router, { world, hub, assistant }) {
  const changed = (message) => {
    message.edited_at = now();
    hub.publish(message, "message.updated");
  };
  const visible = (session, message) =>
    message && !message.deleted_at &&
    canSeeConversation(world, world.conversations.get(message.conversation_id), session.user);
  // The card message of that kind whose payload key holds the value, if the user may see it.
  const card = (session, kind, key, value) => {
    const found = [...world.messages.values()].find((m) => m.kind === kind && sameId(m.payload?.[key], value));
    if (!visible(session, found)) fail(404, "not_found", "That request could not be found. It may have been removed.");
    return found;
  };

  router.add("POST", "approvals/:id/decision", ({ session, params, body }) => {
    const status = APPROVAL_DECISIONS[body?.decision];
    if (!status) fail(422, "invalid_decision", "Something in that did not look right.");
    const message = card(session, "approval", "pending_action_id", params.id);
    if (message.payload.status !== "pending") fail(409, "already_decided", "That was already decided.");
    if (message.payload.can_decide === false) fail(403, "not_allowed", "Only the person who asked can decide this.");
    message.payload = { ...message.payload, status, decided_by: session.user.display_name };
    changed(message);
    return noContent();
  });

  router.add("POST", "delegations/:id/decision", ({ session, params, body }) => {
    const status = DELEGATION_DECISIONS[body?.decision];
    if (!status) fail(422, "invalid_decision", "Something in that did not look right.");
    const message = card(session, "delegation", "grant_id", params.id);
    if (message.payload.status !== "pending") fail(409, "already_decided", "That was already decided.");
    message.payload = { ...message.payload, status, decided_by: session.user.display_name };
    changed(message);
    return noContent();
  });

  const runMessages = (session, runId) =>
    [...world.messages.values()].filter((m) => sameId(m.run_id, runId) && visible(session, m));

  router.add("POST", "runs/:id/stop", ({ session, params }) => {
    const working = runMessages(session, params.id).find((m) => m.kind === "working");
    if (!working) fail(404, "not_found", "That task could not be found.");
    assistant.stop(working.run_id);
    // Stopping a run that already ended changes nothing and still succeeds.
    if (working.payload?.state === "working") {
      working.payload = { ...working.payload, state: "stopped", stoppable: false };
      changed(working);
    }
    return noContent();
  });

  router.add("POST", "runs/:id/free_rerun", ({ session, params, body }) => {
    const messages = runMessages(session, params.id);
    const answer = messages.find((m) => m.kind === "answer" || m.kind === "private_answer");
    if (!answer) {
      if (messages.some((m) => m.kind === "working" && m.payload?.state === "working")) {
        fail(409, "not_finished", "Vek is still working on this. Wait for the answer first.");
      }
      fail(404, "not_found", "That answer could not be found.");
    }
    if (assistant.isRerun(answer.run_id)) fail(409, "chained", "A free rerun cannot be rerun again.");
    if (answer.payload?.free_rerun !== "offered") fail(409, "already_rerun", "This answer was already rerun once.");
    const feedback = typeof body?.feedback === "string" ? body.feedback.trim() : "";
    if (feedback === "") fail(422, "invalid_feedback", "Say what was wrong.");
    if ((session.user.free_reruns_used ?? 0) >= FREE_RERUNS_PER_PERSON) {
      fail(429, "over_limit", "You have used your free reruns for now. Ask again as a new message.");
    }
    session.user.free_reruns_used = (session.user.free_reruns_used ?? 0) + 1;
    answer.payload = { ...answer.payload, free_rerun: "used" };
    changed(answer);
    assistant.rerun(world.conversations.get(answer.conversation_id), answer, feedback);
    return noContent();
  });

  router.add("POST", "memories/:id/restore", ({ session, params }) => {
    const message = card(session, "memory_receipt", "memory_id", params.id);
    message.payload = { ...message.payload, resolution: "restored", superseded: false };
    changed(message);
    return noContent();
  });

  router.add("POST", "memories/:id/contradiction", ({ session, params, body }) => {
    if (typeof body?.keep !== "boolean") fail(422, "invalid_keep", "Something in that did not look right.");
    const message = card(session, "memory_receipt", "memory_id", params.id);
    message.payload = { ...message.payload, pending_contradiction: false, resolution: body.keep ? "kept" : "replaced" };
    changed(message);
    return noContent();
  });
}

