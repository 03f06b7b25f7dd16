// Test controls for what the signed-in shell watches: approvals that appear and go away, and files to
// download. Both tell the realtime subscribers, as the service does.
import { fail, json } from "./http.mjs";
import { addMessage, findById, newId } from "./world.mjs";

export function registerShellControls(router, { world, hub }) {
  // A new approval asked by Vek in a conversation (or one of its threads), waiting for a decision.
  router.add("POST", "approvals", ({ body }) => {
    const conversation = findById(world.conversations, body?.conversation_id);
    if (!conversation) fail(404, "not_found");
    const pendingActionId = newId(world, "pa");
    const message = addMessage(world, {
      conversation_id: conversation.id,
      thread_root_id: body.thread_root_id ?? null,
      kind: "approval",
      body: String(body.body ?? "I would like to go ahead."),
      payload: {
        pending_action_id: pendingActionId,
        status: "pending",
        headline: String(body.headline ?? "Go ahead?"),
        recipients: body.recipients ?? null,
        args_summary: body.args_summary ?? null,
      },
    });
    hub.publish(message, "message.created");
    return json(201, { pending_action_id: pendingActionId, message });
  });

  // Decided elsewhere (another device, or someone else): the approval leaves the waiting list.
  router.add("POST", "approvals/:id/resolve", ({ params, body }) => {
    const message = [...world.messages.values()].find(
      (m) => m.kind === "approval" && String(m.payload?.pending_action_id) === params.id,
    );
    if (!message) fail(404, "not_found");
    message.payload = { ...message.payload, status: String(body?.status ?? "approved") };
    message.edited_at = new Date().toISOString();
    hub.publish(message, "message.updated");
    return json(200, message);
  });

  // A file of the workspace that GET artifacts/<id> then serves.
  router.add("POST", "artifacts", ({ body }) => {
    if (typeof body?.filename !== "string" || body.filename === "") fail(422, "missing_filename", "give the file name");
    const id = newId(world, "art");
    const bytes = Buffer.from(String(body.text ?? ""));
    world.artifacts.set(id, {
      id,
      workspace_id: body.workspace_id ?? 1,
      filename: body.filename,
      mime: String(body.mime ?? "application/octet-stream"),
      bytes,
    });
    return json(201, { id, filename: body.filename, bytes: bytes.length });
  });
}
