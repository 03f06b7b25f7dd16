// What Vek keeps for a workspace: the pages he built, the schedules he runs and his activity.
import { fail, json, noContent } from "./http.mjs";
import { findById, newestFirst, sameId } from "./world.mjs";

const inWorkspace = (session) => (record) => sameId(record.workspace_id, session.user.workspace_id);
const isAdmin = (session) => session.user.role === "admin";

export function registerLibrary(router, { world }) {
  router.add("GET", "pages", ({ session }) =>
    json(200, world.pages.filter(inWorkspace(session)).map(({ workspace_id, ...p }) => p)));

  router.add("POST", "pages/:family/open", ({ session, params, origin }) => {
    const page = world.pages.find((p) => inWorkspace(session)(p) && p.family === params.family);
    if (!page) fail(404, "not_found");
    return json(200, { url: `${origin}/demo/pages/${encodeURIComponent(page.family)}` });
  });

  // An admin sees every schedule of the workspace; anyone else only their own.
  router.add("GET", "schedules", ({ session }) =>
    json(200, [...world.schedules.values()]
      .filter((s) => inWorkspace(session)(s) && (isAdmin(session) || sameId(s.owner_id, session.user.id)))
      .map((s) => ({
        id: s.id, name: s.name, summary: s.summary, enabled: s.enabled, mine: sameId(s.owner_id, session.user.id), owner: s.owner,
      }))));

  const ownSchedule = (session, id) => {
    const schedule = findById(world.schedules, id);
    if (!schedule || !inWorkspace(session)(schedule)) fail(404, "not_found");
    if (!sameId(schedule.owner_id, session.user.id) && !isAdmin(session)) {
      fail(403, "not_yours", "Only its owner or an admin can change this schedule.");
    }
    return schedule;
  };

  router.add("PATCH", "schedules/:id", ({ session, params, body }) => {
    if (typeof body?.enabled !== "boolean") fail(422, "invalid_enabled", "Something in that did not look right.");
    ownSchedule(session, params.id).enabled = body.enabled;
    return noContent();
  });

  // A deleted schedule stops for good, and the pages it kept fresh go with it.
  router.add("DELETE", "schedules/:id", ({ session, params }) => {
    const schedule = ownSchedule(session, params.id);
    world.schedules.delete(schedule.id);
    world.pages = world.pages.filter((p) => !(inWorkspace(session)(p) && p.schedule_name === schedule.name));
    return noContent();
  });

  router.add("GET", "activity", ({ session }) => {
    if (!isAdmin(session)) fail(403, "admin_only", "Only workspace admins can see activity.");
    return json(200, newestFirst(world.activity.filter(inWorkspace(session)), "at").map(({ workspace_id, ...a }) => a));
  });
}
