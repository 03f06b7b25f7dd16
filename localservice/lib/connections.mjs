// The apps Vek can use for a workspace: listed, linked through a page the browser opens, disconnected.
import { fail, json, noContent } from "./http.mjs";
import { findById, sameId } from "./world.mjs";

const inWorkspace = (session) => (record) => sameId(record.workspace_id, session.user.workspace_id);
const record = ({ workspace_id, ...connection }) => connection;

export function registerConnections(router, { world }) {
  router.add("GET", "connections", ({ session }) =>
    json(200, [...world.connections.values()].filter(inWorkspace(session)).map(record)));

  // The answer names the page where the person finishes; opening it connects the app (see service.mjs).
  router.add("POST", "connections/:connector/link", ({ session, params, origin }) => {
    const connection = [...world.connections.values()].find(
      (c) => inWorkspace(session)(c) && c.connector_id === params.connector,
    );
    if (!connection) fail(404, "not_found");
    if (connection.connected) fail(409, "already_connected", `${connection.name} is already connected.`);
    return json(200, { url: `${origin}/demo/connect/${encodeURIComponent(connection.connector_id)}` });
  });

  router.add("DELETE", "connections/:id", ({ session, params }) => {
    const connection = findById(world.connections, params.id);
    if (!connection || !inWorkspace(session)(connection) || !connection.connected) fail(404, "not_found");
    connection.connected = false;
    connection.connected_at = null;
    return noContent();
  });
}
