// Test controls under /__control/: sign-in codes, injected failures, held requests, socket drops and
// silence, injected frames and messages, minted sessions, the request log and a reset.
import { startSession } from "./auth.mjs";
import { createRequestRules, fail, json, noContent } from "./http.mjs";
import { addMessage, authorOf, findById, sameId, usersByEmail } from "./world.mjs";

export function createFailures() {
  return createRequestRules((rule) => {
    const status = Number(rule?.status);
    if (!Number.isInteger(status) || status < 100 || status > 599) fail(422, "invalid_status", "status must be 100 to 599");
    return { status, body: rule.body };
  });
}

// Requests matching a rule wait unanswered until the test lets them go, so what a client shows while a
// request is out can be looked at for as long as the test needs, whatever the machine's speed.
export function createHolds() {
  const rules = createRequestRules();
  let waiting = [];
  const release = () => {
    const released = waiting;
    waiting = [];
    for (const request of released) request.resolve();
    return released.length;
  };
  return {
    add: rules.add,
    /** Null for a request no rule names; otherwise a promise that settles when the request is let go. */
    wait(method, pathname) {
      if (!rules.take(method, pathname)) return null;
      return new Promise((resolve) => waiting.push({ method, path: pathname, resolve }));
    },
    status: () => ({ waiting: waiting.map(({ method, path }) => ({ method, path })), rules: rules.list() }),
    release,
    clear() {
      rules.clear();
      release();
    },
  };
}

export function createSlackControl(defaultEmail) {
  let nextError = null;
  let email = defaultEmail;
  return {
    takeError() {
      const error = nextError;
      nextError = null;
      return error;
    },
    email: () => email,
    set(body) {
      if (body?.error !== undefined) nextError = body.error === null ? null : String(body.error);
      if (typeof body?.email === "string") email = body.email;
    },
    reset() {
      nextError = null;
      email = defaultEmail;
    },
  };
}

export function registerControls(router, { world, hub, assistant, failures, holds, slack, requestLog, updates, reset }) {
  router.add("POST", "reset", () => {
    reset();
    return noContent();
  });
  router.add("GET", "requests", () => json(200, requestLog));
  router.add("DELETE", "requests", () => {
    requestLog.length = 0;
    return noContent();
  });

  router.add("GET", "codes", () => json(200, Object.fromEntries(world.codes)));
  router.add("PUT", "codes", ({ body }) => {
    if (typeof body?.email !== "string" || !/^\d{6}$/.test(String(body?.code))) fail(422, "invalid_code", "email and a six-digit code");
    world.codes.set(body.email.trim().toLowerCase(), String(body.code));
    return noContent();
  });

  router.add("GET", "failures", () => json(200, failures.list()));
  router.add("POST", "failures", ({ body }) => {
    failures.add(body);
    return noContent();
  });
  router.add("DELETE", "failures", () => {
    failures.clear();
    return noContent();
  });

  router.add("GET", "holds", () => json(200, holds.status()));
  router.add("POST", "holds", ({ body }) => {
    holds.add(body);
    return noContent();
  });
  router.add("POST", "holds/release", () => json(200, { released: holds.release() }));

  router.add("GET", "cable", () => json(200, hub.status()));
  router.add("POST", "cable/drop", ({ body }) => json(200, { dropped: hub.drop({ refuseMs: Number(body?.refuse_ms) || 0 }) }));
  router.add("POST", "cable/silence", ({ body }) => {
    hub.setSilent(body?.silent !== false);
    return noContent();
  });
  router.add("POST", "cable/frame", ({ body }) => {
    if (body?.frame === undefined) fail(422, "missing_frame", "give the frame to send");
    return json(200, { sent: hub.inject(body.frame) });
  });

  // A message written by someone else (or by Vek when author_id is absent), told to subscribers.
  router.add("POST", "messages", ({ body }) => {
    const conversation = findById(world.conversations, body?.conversation_id);
    if (!conversation) fail(404, "not_found");
    const author = body.author_id == null ? null : findById(world.users, body.author_id);
    if (body.author_id != null && !author) fail(404, "unknown_author");
    const message = addMessage(world, {
      conversation_id: conversation.id, thread_root_id: body.thread_root_id ?? null, author: authorOf(author),
      body: String(body.body ?? ""), kind: body.kind, payload: body.payload, run_id: body.run_id,
    });
    hub.publish(message, "message.created");
    return json(201, message);
  });
  router.add("PATCH", "messages/:id", ({ params, body }) => {
    const message = findById(world.messages, params.id);
    if (!message) fail(404, "not_found");
    for (const key of ["body", "payload", "deleted_at", "kind"]) if (key in (body ?? {})) message[key] = body[key];
    message.edited_at = new Date().toISOString();
    hub.publish(message, "message.updated");
    return json(200, message);
  });

  router.add("POST", "sessions", ({ body }) => {
    const users = usersByEmail(world, body?.email);
    const user = body?.workspace_id == null ? users[0] : users.find((u) => sameId(u.workspace_id, body.workspace_id));
    if (!user) fail(404, "unknown_user");
    // A chosen token lets tests try texts a real token would never hold.
    if (body.token !== undefined && (typeof body.token !== "string" || body.token === "" || world.sessions.has(body.token))) {
      fail(422, "invalid_token", "token must be a new, non-empty text");
    }
    return json(200, startSession(world, user, body.token));
  });

  router.add("POST", "assistant", ({ body }) => json(200, assistant.configure(body)));
  router.add("POST", "assistant/step", () => json(200, { runs: assistant.step() }));
  router.add("POST", "slack", ({ body }) => {
    slack.set(body);
    return noContent();
  });
  router.add("PUT", "update", ({ body }) => {
    updates.set(body);
    return noContent();
  });
  router.add("DELETE", "update", () => {
    updates.clear();
    return noContent();
  });
}
