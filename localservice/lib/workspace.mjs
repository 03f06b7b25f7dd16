// The workspace's own records: who is signed in, then its members and invites, connections, pages,
// schedules, activity and usage, each in its own module.
import { registerConnections } from "./connections.mjs";
import { json } from "./http.mjs";
import { registerLibrary } from "./library.mjs";
import { registerTeam } from "./team.mjs";
import { registerUsage } from "./usage.mjs";
import { vekDmFor } from "./world.mjs";

export function registerWorkspace(router, { world }) {
  router.add("GET", "me", ({ session }) => {
    const dm = vekDmFor(world, session.user);
    return json(200, {
      user: { id: session.user.id, display_name: session.user.display_name, role: session.user.role },
      workspace: { id: session.workspace.id, name: session.workspace.name, surface: session.workspace.surface },
      vek_dm_id: dm ? dm.id : null,
    });
  });
  registerTeam(router, { world });
  registerConnections(router, { world });
  registerLibrary(router, { world });
  registerUsage(router, { world });
}
