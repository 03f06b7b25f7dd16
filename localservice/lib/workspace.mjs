// The workspace's own records: who is signed in, members, invites, connections, pages, schedules,
// activity and usage.
import { fail, json, noContent } from "./http.mjs";
import { findById, newId, now, sameId, vekDmFor } from "./world.mjs";

const inWorkspace = (session) => (record) => sameId(record.workspace_id, session.user.workspace_id);

export function registerWorkspace(router, { world }) {
  router.add("GET", "me", ({ session }) => {
    const dm = vekDmFor(world, session.user);
    return json(200, {
      user: { id: session.user.id, display_name: session.user.display_name, role: session.user.role },
      workspace: { id: session.workspace.id, name: session.workspace.name, surface: session.workspace.surface },
      vek_dm_id: dm ? dm.id : null,
    });
  });

  // Members and invites
  const requireAdmin = (session) => {
    if (session.user.role !== "admin") fail(403, "admin_only", "Only workspace admins can do that.");
  };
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
    for (const [token, s] of world.sessions) if (sameId(s.userId, user.id)) world.sessions.delete(token);
    return noContent();
  });
  router.add("GET", "invites", ({ session }) =>
    json(200, [...world.invites.values()].filter(inWorkspace(session)).map(({ id, sent_at, invited_by, status }) => ({
      id, sent_at, invited_by, status,
    }))));
  router.add("POST", "invites", ({ session, body }) => {
    const emails = body?.emails;
    if (!Array.isArray(emails) || emails.length === 0 || emails.length > 20) {
      fail(422, "invalid_emails", "Add between 1 and 20 email addresses.");
    }
    const pending = [...world.invites.values()].filter((i) => inWorkspace(session)(i) && i.status === "pending");
    if (pending.length + emails.length > 100) fail(429, "invite_limit_reached");
    const results = emails.map((raw, index) => {
      const email = String(raw ?? "").trim().toLowerCase();
      if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) return { index, status: "not_sent", error: "invalid_email" };
      if ([...world.users.values()].some((u) => inWorkspace(session)(u) && u.email === email)) {
        return { index, status: "already_member", error: null };
      }
      if (pending.some((i) => i.email === email)) return { index, status: "already_invited", error: null };
      const id = newId(world, "inv");
      const invite = {
        id, workspace_id: session.user.workspace_id, email, sent_at: now(), invited_by: session.user.display_name,
        status: "pending", code: Math.random().toString(36).slice(2, 8).toUpperCase().padEnd(6, "X"), token: `invite-${id}`,
      };
      world.invites.set(id, invite);
      pending.push(invite);
      return { index, status: "sent", error: null };
    });
    return json(200, { results });
  });
  router.add("DELETE", "invites/:id", ({ session, params }) => {
    const invite = findById(world.invites, params.id);
    if (!invite || !inWorkspace(session)(invite)) fail(404, "not_found");
    invite.status = "revoked";
    return noContent();
  });

  // Connections, pages, schedules, activity, usage
  router.add("GET", "connections", ({ session }) =>
    json(200, [...world.connections.values()].filter(inWorkspace(session)).map(({ workspace_id, ...c }) => c)));
  router.add("POST", "connections/:connector/link", ({ session, params, origin }) => {
    const connection = [...world.connections.values()].find((c) => inWorkspace(session)(c) && c.connector_id === params.connector);
    if (!connection) fail(404, "not_found");
    return json(200, { url: `${origin}/demo/connect/${encodeURIComponent(connection.connector_id)}` });
  });
  router.add("DELETE", "connections/:id", ({ session, params }) => {
    const connection = findById(world.connections, params.id);
    if (!connection || !inWorkspace(session)(connection)) fail(404, "not_found");
    connection.connected = false;
    connection.connected_at = null;
    return noContent();
  });
  router.add("GET", "pages", ({ session }) =>
    json(200, world.pages.filter(inWorkspace(session)).map(({ workspace_id, ...p }) => p)));
  router.add("POST", "pages/:family/open", ({ session, params, origin }) => {
    const page = world.pages.find((p) => inWorkspace(session)(p) && p.family === params.family);
    if (!page) fail(404, "not_found");
    return json(200, { url: `${origin}/demo/pages/${encodeURIComponent(page.family)}` });
  });
  router.add("GET", "schedules", ({ session }) =>
    json(200, [...world.schedules.values()].filter(inWorkspace(session)).map((s) => ({
      id: s.id, name: s.name, summary: s.summary, enabled: s.enabled, mine: sameId(s.owner_id, session.user.id), owner: s.owner,
    }))));
  const ownSchedule = (session, id) => {
    const schedule = findById(world.schedules, id);
    if (!schedule || !inWorkspace(session)(schedule)) fail(404, "not_found");
    if (!sameId(schedule.owner_id, session.user.id) && session.user.role !== "admin") {
      fail(403, "not_yours", "Only its owner or an admin can change this schedule.");
    }
    return schedule;
  };
  router.add("PATCH", "schedules/:id", ({ session, params, body }) => {
    if (typeof body?.enabled !== "boolean") fail(422, "invalid_enabled", "Something in that did not look right.");
    ownSchedule(session, params.id).enabled = body.enabled;
    return noContent();
  });
  router.add("DELETE", "schedules/:id", ({ session, params }) => {
    world.schedules.delete(ownSchedule(session, params.id).id);
    return noContent();
  });
  router.add("GET", "activity", ({ session }) =>
    json(200, world.activity.filter(inWorkspace(session)).map(({ workspace_id, ...a }) => a)));
  router.add("GET", "usage", ({ session }) => {
    const people = [...world.users.values()].filter(inWorkspace(session)).map((u, i) => ({
      user_id: u.id, display_name: u.display_name, credits_used: 40 - i * 9,
    }));
    people.push({ user_id: null, display_name: "Schedules", credits_used: 12 });
    const start = new Date();
    start.setUTCDate(1);
    const end = new Date(start);
    end.setUTCMonth(end.getUTCMonth() + 1);
    return json(200, {
      allowance: 500,
      credits_used: people.reduce((sum, p) => sum + p.credits_used, 0),
      period_start: start.toISOString().slice(0, 10),
      period_end: end.toISOString().slice(0, 10),
      per_person_cap: 150,
      people,
      limits: { per_person_cap: 150, workspace_cap: 500, connect_admin_only: false },
      models: [
        { id: "vek-standard", credit_multiplier: 1, default: true },
        { id: "vek-deep", credit_multiplier: 3, default: false },
      ],
    });
  });
}
