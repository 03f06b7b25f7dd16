// The credits report of the current billing period: the workspace against its allowance, each person,
// and the viewer's limits and models.
import { json } from "./http.mjs";
import { sameId } from "./world.mjs";

// The period is the calendar month in UTC; it ends (exclusive) at the first instant of the next.
function currentPeriod(at = new Date()) {
  const start = new Date(Date.UTC(at.getUTCFullYear(), at.getUTCMonth(), 1));
  const end = new Date(Date.UTC(at.getUTCFullYear(), at.getUTCMonth() + 1, 1));
  return { period_start: start.toISOString(), period_end: end.toISOString() };
}

export function registerUsage(router, { world }) {
  router.add("GET", "usage", ({ session }) => {
    const plan = world.plans.get(session.user.workspace_id) ?? { allowance: null, per_person_cap: null, workspace_cap: null, connect_admin_only: false };
    const people = [...world.users.values()]
      .filter((u) => sameId(u.workspace_id, session.user.workspace_id))
      .map((u) => ({ user_id: u.id, display_name: u.display_name, credits_used: world.credits.get(u.id) ?? 0 }));
    const unattended = world.credits.get(`unattended:${session.user.workspace_id}`);
    if (unattended !== undefined) people.push({ user_id: null, display_name: "Schedules", credits_used: unattended });
    return json(200, {
      allowance: plan.allowance,
      credits_used: people.reduce((sum, p) => sum + p.credits_used, 0),
      ...currentPeriod(),
      per_person_cap: plan.per_person_cap,
      people,
      limits: { per_person_cap: plan.per_person_cap, workspace_cap: plan.workspace_cap, connect_admin_only: plan.connect_admin_only },
      models: plan.models ?? null,
    });
  });
}
