// The in-memory workspace data of the stand-in and the few helpers every endpoint shares.

/** An empty world; the service seeds it with the demo data. */
export function createWorld() {
  const world = {
    workspaces: new Map(),
    users: new Map(), // one record per person per workspace
    conversations: new Map(),
    messages: new Map(), // id -> Message (stored with the fields the wire carries)
    reads: new Map(), // `${userId}:${conversationId}` -> last read message id
    memberships: new Map(), // conversation id -> Set of user ids (channels only)
    invites: new Map(),
    connections: new Map(),
    pages: [],
    schedules: new Map(),
    activity: [],
    plans: new Map(), // workspace id -> { allowance, per_person_cap, workspace_cap, connect_admin_only, models }
    credits: new Map(), // user id, or "unattended:<workspace id>" -> credits used this period
    meetings: new Map(),
    notesHeld: false, // a test control: Vek writes no meeting's notes while it is set
    artifacts: new Map(),
    sessions: new Map(), // token -> { userId, workspaceId }
    codes: new Map(), // e-mail -> six-digit sign-in code
    slackGrants: new Map(), // code -> { challenge, used }
    nextId: 5000,
    nextMessageId: 1000,
  };
  return world;
}

export const now = () => new Date().toISOString();

export function newId(world, prefix = "") {
  world.nextId += 1;
  return prefix ? `${prefix}-${world.nextId}` : world.nextId;
}

// Ids travel as path segments and JSON values; the stand-in compares them by their text form.
export const sameId = (a, b) => a != null && b != null && String(a) === String(b);

/** Records newest first by their time field (ISO 8601), the one added later first among equal times. */
export const newestFirst = (records, field) =>
  [...records].reverse().sort((a, b) => Date.parse(b[field]) - Date.parse(a[field]));

export function findById(map, id) {
  for (const [key, value] of map) if (sameId(key, id)) return value;
  return undefined;
}

export function userRecord(user) {
  return { id: user.id, display_name: user.display_name, role: user.role };
}

export function workspaceRecord(ws) {
  return { id: ws.id, name: ws.name, surface: ws.surface };
}

export function usersByEmail(world, email) {
  const wanted = String(email ?? "").trim().toLowerCase();
  return [...world.users.values()].filter((u) => u.email === wanted);
}

export function addMessage(world, fields) {
  world.nextMessageId += 1;
  const message = {
    id: world.nextMessageId,
    conversation_id: fields.conversation_id,
    thread_root_id: fields.thread_root_id ?? null,
    author: fields.author ?? null,
    body: fields.body ?? "",
    run_id: fields.run_id ?? null,
    attachments: fields.attachments ?? [],
    reply_count: 0,
    last_reply_at: null,
    created_at: fields.created_at ?? now(),
    edited_at: null,
    deleted_at: null,
    kind: fields.kind ?? "text",
    payload: fields.payload ?? null,
  };
  world.messages.set(message.id, message);
  if (message.thread_root_id != null) {
    const root = findById(world.messages, message.thread_root_id);
    if (root) {
      root.reply_count += 1;
      root.last_reply_at = message.created_at;
    }
  }
  return message;
}

export function authorOf(user) {
  return user ? { id: user.id, display_name: user.display_name } : null;
}

export function isVisibleTo(message, userId) {
  if (message.kind !== "private_answer") return true;
  return sameId(message.payload?.visible_to_user_id, userId);
}

export function canSeeConversation(world, conversation, user) {
  if (!conversation || !sameId(conversation.workspace_id, user.workspace_id)) return false;
  if (conversation.kind === "vek_dm") return sameId(conversation.owner_id, user.id);
  return true;
}

export function isMember(world, conversation, user) {
  if (conversation.kind === "vek_dm") return sameId(conversation.owner_id, user.id);
  return [...(world.memberships.get(conversation.id) ?? [])].some((id) => sameId(id, user.id));
}

export function conversationRecord(world, conversation, user) {
  const visible = [...world.messages.values()].filter(
    (m) => sameId(m.conversation_id, conversation.id) && m.thread_root_id == null && isVisibleTo(m, user.id),
  );
  const lastId = visible.reduce((max, m) => Math.max(max, m.id), 0) || null;
  const lastRead = world.reads.get(`${user.id}:${conversation.id}`) ?? null;
  const unread = visible.filter(
    (m) => (lastRead == null || m.id > lastRead) && !sameId(m.author?.id, user.id) && m.deleted_at == null,
  ).length;
  return {
    id: conversation.id,
    kind: conversation.kind,
    name: conversation.name,
    member: isMember(world, conversation, user),
    unread_count: unread,
    last_message_id: lastId,
    last_read_message_id: lastRead,
  };
}

export function vekDmFor(world, user) {
  return [...world.conversations.values()].find((c) => c.kind === "vek_dm" && sameId(c.owner_id, user.id));
}

// Every person signing in gets a private conversation with Vek in a full workspace.
export function ensureVekDm(world, user) {
  const ws = world.workspaces.get(user.workspace_id);
  if (!ws || ws.surface === "slack" || ws.surface === "teams") return undefined;
  let dm = vekDmFor(world, user);
  if (!dm) {
    dm = { id: newId(world), kind: "vek_dm", name: "Vek", workspace_id: user.workspace_id, owner_id: user.id };
    world.conversations.set(dm.id, dm);
    addMessage(world, {
      conversation_id: dm.id,
      body: `Hi ${user.display_name.split(" ")[0]}, I am Vek. Ask me anything about your workspace.`,
    });
  }
  return dm;
}
