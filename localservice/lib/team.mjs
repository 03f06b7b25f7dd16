// Members and e-mail invites of a workspace, with the service's rules: admins remove members, at most
// 20 addresses a send, 50 invites a day and 100 waiting at once, and revoking by an admin or the sender.
import { fail, json, noContent } from "./http.mjs";
import { findById, newestFirst, newId, now, sameId } from "./world.mjs";

export const INVITES_PER_SEND = 20;
export const INVITES_PER_DAY = 50;
export const INVITES_WAITING = 100;
// Mail to this domain does not go out, so the "not_sent" outcome can be seen.
export const UNDELIVERABLE_DOMAIN = "bounce.example";
const ADDRESS = /^[^\s@,;<>]+@[^\s@,;<>]+\.[^\s@,;<>]{2,}$/;
const DAY_MS = 86_400_000;

const inWorkspace = (session) => (record) => sameId(record.workspace_id, session.user.workspace_id);

function requireAdmin(session) {
  if (session.user.role !== "admin") fail(403, "admin_only", "Only workspace admins can do that.");
}

export function registerTeam(router, { world }) {
  const workspaceInvites = (session) => [...world.invites.values()].filter(inWorkspace(session));

  router.add("GET", "members", ({ session }) =>
    json(200, [...world.users.values()].filter(inWorkspace(session)).map((u) => ({
      id: u.id, display_name: u.display_name, role: u.role, joined_at: u.joined_at,
    }))));

  router.add("DELETE", "members/:id", ({ session, params }) => {
    requireAdmin(session);
    const user = findById(world.users, params.id);
    if (!user || !inWorkspace(session)(user)) fail(404, "not_found");
    if (sameId(user.id, session.user.id)) fail(422, "cannot_remove_self", "You cannot remove yourself.");
    world.users.delete(user.id);
    // Signed out everywhere; their messages stay.
    for (const [token, s] of world.sessions) if (sameId(s.userId, user.id)) world.sessions.delete(token);
    for (const members of world.memberships.values()) members.delete(user.id);
    return noContent();
  });

  router.add("GET", "invites", ({ session }) =>
    json(200, newestFirst(workspaceInvites(session), "sent_at").map(({ id, sent_at, invited_by, status }) => ({
      id, sent_at, invited_by, status,
    }))));

  router.add("POST", "invites", ({ session, body }) => {
    const emails = body?.emails;
    if (!Array.isArray(emails) || emails.length === 0 || emails.length > INVITES_PER_SEND) {
      fail(422, "invalid_emails", "Add between 1 and 20 email addresses.");
    }
    const addresses = emails.map((raw) => (typeof raw === "string" ? raw.trim().toLowerCase() : ""));
    const invalid = addresses.flatMap((a, index) => (ADDRESS.test(a) ? [] : [index]));
    if (invalid.length > 0) {
      return json(422, { error: "invalid_email", message: "Some of those do not look like email addresses.", invalid_indexes: invalid });
    }
    const invites = workspaceInvites(session);
    const pending = invites.filter((i) => i.status === "pending");
    const today = invites.filter((i) => Date.now() - Date.parse(i.sent_at) < DAY_MS);
    const fresh = new Set(addresses).size;
    if (pending.length + fresh > INVITES_WAITING || today.length + fresh > INVITES_PER_DAY) {
      fail(429, "invite_limit_reached", "This workspace cannot send more invites right now.");
    }
    const results = [];
    const seen = new Set();
    addresses.forEach((email, index) => {
      // A repeat within one send is answered once, at its first place.
      if (seen.has(email)) return;
      seen.add(email);
      if ([...world.users.values()].some((u) => inWorkspace(session)(u) && u.email === email)) {
        results.push({ index, status: "already_member", error: null });
      } else if (pending.some((i) => i.email === email)) {
        results.push({ index, status: "already_invited", error: null });
      } else if (email.endsWith(`@${UNDELIVERABLE_DOMAIN}`)) {
        results.push({ index, status: "not_sent", error: "delivery_failed" });
      } else {
        const id = newId(world, "inv");
        const invite = {
          id, workspace_id: session.user.workspace_id, email, sent_at: now(), invited_by: session.user.display_name,
          status: "pending", code: Math.random().toString(36).slice(2, 8).toUpperCase().padEnd(6, "X"), token: `invite-${id}`,
        };
        world.invites.set(id, invite);
        pending.push(invite);
        results.push({ index, status: "sent", error: null });
      }
    });
    return json(200, { results });
  });

  router.add("DELETE", "invites/:id", ({ session, params }) => {
    const invite = findById(world.invites, params.id);
    if (!invite || !inWorkspace(session)(invite)) fail(404, "not_found");
    if (session.user.role !== "admin" && invite.invited_by !== session.user.display_name) {
      fail(403, "not_yours", "Only an admin or the person who sent it can revoke this invite.");
    }
    if (invite.status !== "pending") fail(409, "not_pending", "That invite is no longer waiting.");
    invite.status = "revoked";
    return noContent();
  });
}
