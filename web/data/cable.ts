import { withoutTrailingSlash } from "./serverUrl";
import type { Id, Message } from "./types";

export type CableStatus = "connecting" | "open" | "closed";

export interface RealtimeFrame {
  type: "message.created" | "message.updated";
  message: Message;
}

/** The part of a WebSocket the client uses, so tests can hand in their own. */
export interface CableSocket {
  readonly readyState: number;
  send(data: string): void;
  close(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export type SocketFactory = (url: string, protocols: string[]) => CableSocket;

export const WATCHDOG_INTERVAL_MS = 3_000;
export const SILENCE_LIMIT_MS = 12_000;
const CHANNEL = "AppConversationChannel";
const OPEN = 1;

const defaultFactory: SocketFactory = (url, protocols) => new WebSocket(url, protocols) as unknown as CableSocket;

export function identifierFor(conversationId: Id): string {
  return JSON.stringify({ channel: CHANNEL, conversation_id: conversationId });
}

export class CableClient {
  readonly url: string;
  readonly token: () => string | null | undefined;
  readonly factory: SocketFactory;
  socket: CableSocket | null = null;
  handlers = new Map<string, Set<(message: Message) => void>>();
  reconnectCbs = new Set<() => void>();
  statusCbs = new Set<(status: CableStatus) => void>();
  attempts = 0;
  everOpened = false;
  closed = false;
  lastSeen = 0;
  watchdog: ReturnType<typeof setInterval> | null = null;
  retryTimer: ReturnType<typeof setTimeout> | null = null;

  static urlFor(serverUrl: string): string {
    return `${withoutTrailingSlash(serverUrl.replace(/^http/, "ws"))}/cable`;
  }

  constructor(url: string, token: () => string | null | undefined, factory: SocketFactory = defaultFactory) {
    this.url = url;
    this.token = token;
    this.factory = factory;
    this.connect();
  }

  subscribe(conversationId: Id, callback: (message: Message) => void): () => void {
    const identifier = identifierFor(conversationId);
    let set = this.handlers.get(identifier);
    if (!set) {
      set = new Set();
      this.handlers.set(identifier, set);
      this.send({ command: "subscribe", identifier });
    }
    set.add(callback);
    let done = false;
    return () => {
      if (done) return;
      done = true;
      const current = this.handlers.get(identifier);
      if (!current) return;
      current.delete(callback);
      if (current.size === 0) {
        this.handlers.delete(identifier);
        this.send({ command: "unsubscribe", identifier });
      }
    };
  }

  onReconnect(callback: () => void): () => void {
    this.reconnectCbs.add(callback);
    return () => this.reconnectCbs.delete(callback);
  }

  onStatus(callback: (status: CableStatus) => void): () => void {
    this.statusCbs.add(callback);
    return () => this.statusCbs.delete(callback);
  }

  close(): void {
    this.closed = true;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.stopWatchdog();
    this.socket?.close();
  }

  private emitStatus(status: CableStatus): void {
    for (const cb of [...this.statusCbs]) cb(status);
  }

  private connect(): void {
    this.retryTimer = null;
    if (this.closed) return;
    const token = this.token();
    if (!token) return;
    this.emitStatus("connecting");
    let socket: CableSocket;
    try {
      socket = this.factory(this.url, ["actioncable-v1-json", `vek-app-token.${token}`]);
    } catch {
      // A token the subprotocol list cannot carry makes the constructor throw; treat it as a drop.
      this.dropped(null);
      return;
    }
    this.socket = socket;
    socket.onmessage = (event) => this.receive(String(event.data));
    socket.onclose = () => this.dropped(socket);
    socket.onerror = () => {};
  }

  private receive(text: string): void {
    this.lastSeen = Date.now();
    let frame: unknown;
    try {
      frame = JSON.parse(text);
    } catch {
      return;
    }
    if (typeof frame !== "object" || frame === null) return;
    const f = frame as Record<string, unknown>;
    switch (f.type) {
      case "welcome": {
        const wasOpened = this.everOpened;
        this.everOpened = true;
        this.attempts = 0;
        this.emitStatus("open");
        this.startWatchdog();
        for (const identifier of this.handlers.keys()) this.send({ command: "subscribe", identifier });
        if (wasOpened) for (const cb of [...this.reconnectCbs]) cb();
        return;
      }
      case "disconnect":
        if (f.reconnect === false) this.close();
        return;
      case "ping":
      case "confirm_subscription":
      case "reject_subscription":
        return;
    }
    if (typeof f.identifier === "string" && f.identifier !== "" && f.message !== undefined && f.message !== null) {
      const set = this.handlers.get(f.identifier);
      if (set) for (const cb of [...set]) cb(f.message as Message);
    }
  }

  private startWatchdog(): void {
    this.stopWatchdog();
    this.watchdog = setInterval(() => {
      if (Date.now() - this.lastSeen > SILENCE_LIMIT_MS) this.socket?.close();
    }, WATCHDOG_INTERVAL_MS);
  }

  private stopWatchdog(): void {
    if (this.watchdog !== null) clearInterval(this.watchdog);
    this.watchdog = null;
  }

  private dropped(socket: CableSocket | null): void {
    // A close event of a socket already replaced changes nothing.
    if (socket !== null && socket !== this.socket) return;
    this.socket = null;
    this.stopWatchdog();
    this.emitStatus("closed");
    if (this.closed) return;
    const delay = Math.min(30_000, 500 * 2 ** this.attempts) + Math.random() * 400;
    this.attempts += 1;
    this.retryTimer = setTimeout(() => this.connect(), delay);
  }

  private send(command: { command: "subscribe" | "unsubscribe"; identifier: string }): void {
    if (this.socket && this.socket.readyState === OPEN) this.socket.send(JSON.stringify(command));
  }
}
