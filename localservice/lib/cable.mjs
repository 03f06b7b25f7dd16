// The realtime channel at /cable: the ActionCable JSON protocol with one channel,
// "AppConversationChannel", keyed by conversation id.
import { WebSocketServer } from "ws";
import { sessionByToken } from "./auth.mjs";
import { canSeeConversation, findById, isMember, isVisibleTo } from "./world.mjs";

const PROTOCOL = "actioncable-v1-json";
const TOKEN_PREFIX = "vek-app-token.";
const CHANNEL = "AppConversationChannel";

export function createHub({ world, pingMs = 3000 }) {
  const wss = new WebSocketServer({
    noServer: true,
    handleProtocols: (protocols) => (protocols.has(PROTOCOL) ? PROTOCOL : false),
  });
  const clients = new Set(); // { socket, session, subscriptions: Set<identifier>, silent }
  let refuseUntil = 0;

  // A silent client stands for a connection that died without closing: nothing reaches it.
  const send = (client, frame) => {
    if (!client.silent && client.socket.readyState === client.socket.OPEN) client.socket.send(JSON.stringify(frame));
  };

  wss.on("connection", (socket, req) => {
    const tokenProtocol = (req.headers["sec-websocket-protocol"] ?? "").split(",").map((p) => p.trim())
      .find((p) => p.startsWith(TOKEN_PREFIX));
    const session = sessionByToken(world, tokenProtocol?.slice(TOKEN_PREFIX.length));
    const client = { socket, session, subscriptions: new Set(), silent: false };
    if (!session) {
      socket.send(JSON.stringify({ type: "disconnect", reason: "unauthorized", reconnect: false }));
      socket.close(1000);
      return;
    }
    clients.add(client);
    send(client, { type: "welcome" });
    const ping = setInterval(() => send(client, { type: "ping", message: Math.floor(Date.now() / 1000) }), pingMs);
    socket.on("close", () => {
      clearInterval(ping);
      clients.delete(client);
    });
    socket.on("message", (data) => receive(client, data.toString()));
  });

  function receive(client, text) {
    let command;
    try {
      command = JSON.parse(text);
    } catch {
      return;
    }
    const identifier = typeof command?.identifier === "string" ? command.identifier : null;
    if (!identifier) return;
    if (command.command === "unsubscribe") {
      client.subscriptions.delete(identifier);
      return;
    }
    if (command.command !== "subscribe") return;
    let target;
    try {
      target = JSON.parse(identifier);
    } catch {
      target = null;
    }
    const conversation = target?.channel === CHANNEL ? findById(world.conversations, target.conversation_id) : undefined;
    const allowed = conversation && canSeeConversation(world, conversation, client.session.user) &&
      isMember(world, conversation, client.session.user);
    if (allowed) client.subscriptions.add(identifier);
    send(client, { identifier, type: allowed ? "confirm_subscription" : "reject_subscription" });
  }

  // Delivers a message event to every socket subscribed to its conversation (by the conversation
  // id in the identifier, whatever its text form) that may see the message.
  function publish(message, type) {
    for (const client of clients) {
      if (!isVisibleTo(message, client.session.user.id)) continue;
      for (const identifier of client.subscriptions) {
        const target = JSON.parse(identifier);
        if (String(target.conversation_id) === String(message.conversation_id)) {
          send(client, { identifier, message: { type, message } });
        }
      }
    }
  }

  return {
    accepting: () => Date.now() >= refuseUntil,
    handleUpgrade(req, socket, head) {
      wss.handleUpgrade(req, socket, head, (ws) => wss.emit("connection", ws, req));
    },
    publish,
    // Test controls
    drop({ refuseMs = 0 } = {}) {
      refuseUntil = Date.now() + refuseMs;
      const count = clients.size;
      for (const client of clients) client.socket.terminate();
      return count;
    },
    // Silences the connections open now; later ones behave normally.
    setSilent(value) {
      for (const client of clients) client.silent = Boolean(value);
    },
    inject(frame) {
      const text = typeof frame === "string" ? frame : JSON.stringify(frame);
      let count = 0;
      for (const client of clients) {
        if (!client.silent && client.socket.readyState === client.socket.OPEN) {
          client.socket.send(text);
          count += 1;
        }
      }
      return count;
    },
    status() {
      return {
        refusing: Date.now() < refuseUntil,
        connections: [...clients].map((c) => ({ user_id: c.session.user.id, silent: c.silent, subscriptions: [...c.subscriptions] })),
      };
    },
    reset() {
      refuseUntil = 0;
      for (const client of clients) client.socket.terminate();
    },
    close() {
      for (const client of clients) client.socket.terminate();
      wss.close();
    },
  };
}
