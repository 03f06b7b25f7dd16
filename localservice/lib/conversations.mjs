// Conversations, messages, attachments and the approvals waiting for a decision.
import { fail, json, noContent } from "./http.mjs";
import {
  addMessage, authorOf, canSeeConversation, conversationRecord, findById, isMember, isVisibleTo, newId, sameId,
} from "./world.mjs";

const PAGE_SIZE = 50;
const MAX_FILE_BYTES = 10 * 1024 * 1024;
const CHANNEL_NAME = /^[a-z0-9][a-z0-9_-]{0,79}$/;

const inWorkspace = (session) => (record) => sameId(record.workspace_id, session.user.workspace_id);

function visibleConversation(world, session, id) {
  const conversation = findById(world.conversations, id);
  if (!canSeeConversation(world, conversation, session.user)) fail(404, "not_found");
  return conversation;
}

function messagesOf(world, conversationId, userId) {
  return [...world.messages.values()].filter((m) => sameId(m.conversation_id, conversationId) && isVisibleTo(m, userId));
}

export function registerConversations(router, { world, hub, assistant }) {
  // Conversations and messages
  router.add("GET", "conversations", ({ session }) =>
    json(200, [...world.conversations.values()]
      .filter((c) => canSeeConversation(world, c, session.user))
      .map((c) => conversationRecord(world, c, session.user))));
  router.add("POST", "conversations", ({ session, body }) => {
    const name = typeof body?.name === "string" ? body.name.trim().replace(/^#/, "") : "";
    if (!CHANNEL_NAME.test(name)) {
      fail(422, "invalid_name", "Use lower-case letters, digits, - and _ for a channel name.");
    }
    const taken = [...world.conversations.values()].some((c) => inWorkspace(session)(c) && c.kind === "channel" && c.name === name);
    if (taken) fail(409, "name_taken", "A channel with that name already exists.");
    const conversation = { id: newId(world), workspace_id: session.user.workspace_id, kind: "channel", name };
    world.conversations.set(conversation.id, conversation);
    world.memberships.set(conversation.id, new Set([session.user.id]));
    return json(201, conversationRecord(world, conversation, session.user));
  });
  const membership = (join) => ({ session, params }) => {
    const conversation = visibleConversation(world, session, params.id);
    if (conversation.kind !== "channel") fail(422, "not_a_channel", "Only channels can be joined or left.");
    const members = world.memberships.get(conversation.id) ?? new Set();
    world.memberships.set(conversation.id, members);
    for (const id of members) if (sameId(id, session.user.id)) members.delete(id);
    if (join) members.add(session.user.id);
    return noContent();
  };
  router.add("POST", "conversations/:id/membership", membership(true));
  router.add("DELETE", "conversations/:id/membership", membership(false));

  router.add("GET", "conversations/:id/messages", ({ session, params, query }) => {
    const conversation = visibleConversation(world, session, params.id);
    const before = query.has("before") ? Number(query.get("before")) : null;
    if (before !== null && !Number.isFinite(before)) fail(422, "invalid_before", "Something in that did not look right.");
    const root = query.get("thread_root_id");
    const inScope = (m) => (root === null ? m.thread_root_id == null : sameId(m.id, root) || sameId(m.thread_root_id, root));
    const all = messagesOf(world, conversation.id, session.user.id)
      .filter(inScope)
      .filter((m) => before === null || m.id < before)
      .sort((a, b) => a.id - b.id);
    return json(200, { messages: all.slice(-PAGE_SIZE), has_more: all.length > PAGE_SIZE });
  });

  router.add("POST", "conversations/:id/messages", async ({ session, params, form }) => {
    const conversation = visibleConversation(world, session, params.id);
    if (!form) fail(422, "invalid_form", "Something in that did not look right.");
    if (!isMember(world, conversation, session.user)) fail(403, "not_a_member", "Join the channel to post in it.");
    const body = String(form.get("body") ?? "");
    const rootValue = form.get("thread_root_id");
    let threadRootId = null;
    if (rootValue !== null) {
      const root = findById(world.messages, rootValue);
      if (!root || !sameId(root.conversation_id, conversation.id) || root.thread_root_id != null) {
        fail(404, "not_found");
      }
      threadRootId = root.id;
    }
    const attachments = [];
    const skipped = [];
    for (const file of form.getAll("files[]")) {
      if (typeof file === "string") continue;
      if (file.size > MAX_FILE_BYTES) skipped.push({ name: file.name, reason: "over 10 MB" });
      else if (/\.(exe|bat|cmd|msi)$/i.test(file.name)) skipped.push({ name: file.name, reason: "program files are not accepted" });
      else {
        const id = newId(world, "art");
        world.artifacts.set(id, {
          id, workspace_id: session.user.workspace_id, filename: file.name, mime: file.type || "application/octet-stream",
          bytes: Buffer.from(await file.arrayBuffer()),
        });
        attachments.push({ id, filename: file.name, mime: file.type || "application/octet-stream", bytes: file.size });
      }
    }
    if (!body.trim() && attachments.length === 0) fail(422, "empty_message", "There is nothing to send.");
    const message = addMessage(world, {
      conversation_id: conversation.id, thread_root_id: threadRootId, author: authorOf(session.user), body, attachments,
    });
    world.reads.set(`${session.user.id}:${conversation.id}`, message.id);
    hub.publish(message, "message.created");
    if (threadRootId != null) hub.publish(findById(world.messages, threadRootId), "message.updated");
    assistant.answer(conversation, message);
    return json(201, { ...message, skipped_files: skipped });
  });

  router.add("POST", "conversations/:id/read", ({ session, params, body }) => {
    const conversation = visibleConversation(world, session, params.id);
    const id = Number(body?.message_id);
    if (!Number.isInteger(id)) fail(422, "invalid_message_id", "Something in that did not look right.");
    world.reads.set(`${session.user.id}:${conversation.id}`, id);
    return noContent();
  });

  // Approvals waiting for a decision (decided through cards.mjs)
  router.add("GET", "approvals", ({ session }) => {
    const pending = [...world.messages.values()].filter((m) => {
      if (m.kind !== "approval" || m.payload?.status !== "pending" || m.deleted_at) return false;
      return canSeeConversation(world, world.conversations.get(m.conversation_id), session.user);
    });
    return json(200, pending.map((m) => {
      const c = world.conversations.get(m.conversation_id);
      return {
        pending_action_id: m.payload.pending_action_id, conversation_id: c.id, conversation_kind: c.kind,
        conversation_name: c.name, thread_root_id: m.thread_root_id, message_id: m.id,
        message: { body: m.body, payload: { headline: m.payload.headline, recipients: m.payload.recipients, args_summary: m.payload.args_summary } },
      };
    }));
  });
  router.add("GET", "artifacts/:id", ({ session, params }) => {
    const artifact = findById(world.artifacts, params.id);
    if (!artifact || !inWorkspace(session)(artifact)) fail(404, "not_found");
    return {
      status: 200,
      bytes: artifact.bytes,
      headers: {
        "Content-Type": artifact.mime,
        "Content-Disposition": `attachment; filename*=UTF-8''${encodeURIComponent(artifact.filename)}`,
      },
    };
  });
}
