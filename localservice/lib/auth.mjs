// Sign-in: e-mail codes, sign-up, invites, the Slack page with its PKCE (S256) exchange, sessions.
import { createHash, randomBytes, randomInt } from "node:crypto";
import { fail, json, noContent } from "./http.mjs";
import {
  ensureVekDm, findById, newId, now, sameId, userRecord, usersByEmail, workspaceRecord,
} from "./world.mjs";

export const base64url = (bytes) =>
  Buffer.from(bytes).toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

export const s256 = (verifier) => base64url(createHash("sha256").update(verifier, "ascii").digest());

const VERIFIER_PATTERN = /^[A-Za-z0-9._~-]{43,128}$/;
const CHALLENGE_PATTERN = /^[A-Za-z0-9_-]{43}$/;
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const text = (value) => (typeof value === "string" ? value.trim() : "");

export function sessionFor(world, req) {
  const header = req.headers.authorization ?? "";
  const token = header.startsWith("Bearer ") ? header.slice(7) : null;
  return sessionByToken(world, token);
}

export function sessionByToken(world, token) {
  const session = token ? world.sessions.get(token) : undefined;
  if (!session) return null;
  const user = world.users.get(session.userId);
  const workspace = user && world.workspaces.get(user.workspace_id);
  return user && workspace ? { token, user, workspace } : null;
}

export function startSession(world, user, token = `vek_${base64url(randomBytes(24))}`) {
  world.sessions.set(token, { userId: user.id });
  ensureVekDm(world, user);
  return { token, user: userRecord(user), workspace: workspaceRecord(world.workspaces.get(user.workspace_id)) };
}

function issueCode(world, email, log) {
  const code = String(randomInt(0, 1_000_000)).padStart(6, "0");
  world.codes.set(email, code);
  log(`sign-in code for ${email}: ${code}`);
}

function takeCode(world, email, code) {
  const expected = world.codes.get(email);
  if (!expected || !/^\d{6}$/.test(text(code)) || expected !== text(code)) {
    fail(422, "invalid_code", "That code is not right. Check the email and try again.");
  }
  world.codes.delete(email);
}

export function registerAuth(router, { world, log, slackControl }) {
  router.add("POST", "auth/code", ({ body }) => {
    const email = text(body?.email).toLowerCase();
    if (!EMAIL_PATTERN.test(email)) fail(422, "invalid_email", "That does not look like an email address.");
    if (usersByEmail(world, email).length === 0) {
      fail(404, "unknown_email", "No Vek account uses that email. Create a workspace or ask for an invite.");
    }
    issueCode(world, email, log);
    return noContent();
  });

  router.add("POST", "auth/sign_up", ({ body }) => {
    const email = text(body?.email).toLowerCase();
    const displayName = text(body?.display_name);
    const workspaceName = text(body?.workspace_name);
    if (!EMAIL_PATTERN.test(email)) fail(422, "invalid_email", "That does not look like an email address.");
    if (!displayName || !workspaceName) fail(422, "missing_fields", "Fill in your name and the workspace name.");
    const ws = { id: newId(world), name: workspaceName, surface: "app" };
    world.workspaces.set(ws.id, ws);
    const user = { id: newId(world), workspace_id: ws.id, display_name: displayName, email, role: "admin", joined_at: now() };
    world.users.set(user.id, user);
    issueCode(world, email, log);
    return noContent();
  });

  router.add("POST", "auth/verify", ({ body }) => {
    const email = text(body?.email).toLowerCase();
    const users = usersByEmail(world, email).filter((u) => world.workspaces.get(u.workspace_id)?.surface !== "slack");
    if (users.length === 0) fail(422, "invalid_code", "That code is not right. Check the email and try again.");
    let user = users[0];
    if (body?.workspace_id !== undefined) {
      user = users.find((u) => sameId(u.workspace_id, body.workspace_id));
      if (!user) fail(404, "unknown_workspace", "That workspace could not be found.");
    } else if (users.length > 1) {
      // Checked before the code is used up, so the retry with a workspace can reuse it.
      if (world.codes.get(email) !== text(body?.code)) {
        fail(422, "invalid_code", "That code is not right. Check the email and try again.");
      }
      const workspaces = users.map((u) => ({ id: u.workspace_id, name: world.workspaces.get(u.workspace_id).name }));
      return json(409, { error: "choose_workspace", workspaces });
    }
    takeCode(world, email, body?.code);
    return json(200, startSession(world, user));
  });

  router.add("POST", "invites/accept", ({ body }) => {
    const value = text(body?.code ?? body?.token);
    const invite = [...world.invites.values()].find((i) => (body?.code !== undefined ? i.code === value : i.token === value));
    if (!invite || invite.status !== "pending") {
      fail(404, "invite_not_found", "That invite is not valid any more. Ask for a new one.");
    }
    const email = text(body?.email).toLowerCase();
    const displayName = text(body?.display_name);
    if (!EMAIL_PATTERN.test(email) || !displayName) fail(422, "missing_fields", "Fill in your email and name.");
    invite.status = "accepted";
    const user = { id: newId(world), workspace_id: invite.workspace_id, display_name: displayName, email, role: "member", joined_at: now() };
    world.users.set(user.id, user);
    for (const [id, members] of world.memberships) {
      if (world.conversations.get(id)?.name === "general" && sameId(world.conversations.get(id).workspace_id, user.workspace_id)) members.add(user.id);
    }
    return json(200, startSession(world, user));
  });

  router.add("POST", "auth/slack", ({ body }) => {
    const grant = world.slackGrants.get(text(body?.code));
    if (!grant || grant.used) {
      fail(400, "invalid_grant", "This sign-in has expired or was already used. Start again from the Vantle app.");
    }
    grant.used = true;
    const verifier = typeof body?.code_verifier === "string" ? body.code_verifier : "";
    if (!VERIFIER_PATTERN.test(verifier) || s256(verifier) !== grant.challenge) {
      fail(400, "invalid_grant", "This sign-in could not be confirmed. Start again from the Vantle app.");
    }
    const user = findById(world.users, grant.userId);
    return json(200, startSession(world, user));
  });

  router.add("DELETE", "session", ({ session }) => {
    world.sessions.delete(session.token);
    return noContent();
  });

  // The Slack page: no real Slack here, the person is taken as the demo Slack user at once.
  return function slackPage(url) {
    const challenge = url.searchParams.get("code_challenge") ?? "";
    const forced = slackControl.takeError();
    let target;
    if (forced) target = `vantle://auth/slack?error=${encodeURIComponent(forced)}`;
    else if (!CHALLENGE_PATTERN.test(challenge)) target = "vantle://auth/slack?error=invalid_request";
    else {
      const user = usersByEmail(world, slackControl.email()).find((u) => world.workspaces.get(u.workspace_id)?.surface === "slack");
      if (!user) target = "vantle://auth/slack?error=slack_user_unknown";
      else {
        const code = base64url(randomBytes(18));
        world.slackGrants.set(code, { challenge, used: false, userId: user.id });
        target = `vantle://auth/slack?code=${code}`;
      }
    }
    const html = `<!doctype html><meta charset="utf-8"><title>Sign in with Slack</title>` +
      `<p>Returning to Vantle. <a href="${target}">Open Vantle</a></p>`;
    return { status: 302, headers: { Location: target, "Content-Type": "text/html; charset=utf-8" }, bytes: html };
  };
}
