import { withoutTrailingSlash } from "./serverUrl";
import type { Id, Message } from "./types";

export type CableStatus = "connecting" | "open" | "closed";

export interface RealtimeFrame {
  type: "message.created" | "message.updated";
  message: Message;
}

export type FrameHandler = (frame: RealtimeFrame) => void;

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
/** An attempt without a welcome by then is given up: a server can take the connection and never answer. */
export const CONNECT_TIMEOUT_MS = 10_000;
/**
 * A subscribe command without a confirmation by then is sent once more. The service answers a
 * subscribe of an identifier it already holds with nothing, so a repeat that is not answered either
 * means the subscription stands.
 */
export const CONFIRM_TIMEOUT_MS = 5_000;
const CHANNEL = "AppConversationChannel";
const OPEN = 1;

type Command = { command: "subscribe" | "unsubscribe"; identifier: string };

const defaultFactory: SocketFactory = (url, protocols) => new WebSocket(url, protocols) as unknown as CableSocket;

export function identifierFor(conversationId: Id): string {
  return JSON.stringify({ channel: CHANNEL, conversation_id: conversationId });
}

export class CableClient {
  readonly url: string;
  readonly token: () => string | null | undefined;
  readonly factory: SocketFactory;
  socket: CableSocket | null = null;
  handlers = new Map<string, Set<FrameHandler>>();
  reconnectCbs = new Set<() => void>();
  statusCbs = new Set<(status: CableStatus) => void>();
  attempts = 0;
  everOpened = false;
  closed = false;
  lastSeen = 0;
  watchdog: ReturnType<typeof setInterval> | null = null;
  retryTimer: ReturnType<typeof setTimeout> | null = null;
  /** The last status reported, or null before the first report: a listener that comes later starts from it. */
  status: CableStatus | null = null;
  /** The current socket has been welcomed; commands go out only then. */
  private welcomed = false;
  private connectTimer: ReturnType<typeof setTimeout> | null = null;
  // The service runs one connection's commands on a worker pool, so they can be handled out of order.
  // An unsubscribe waits for the end of the current task, and a subscribe of the same identifier
  // before then cancels it; the service's subscription then simply stays.
  private pendingUnsubscribes = new Set<string>();
  private flushScheduled = false;
  // Per identifier: subscribe commands not yet answered, whether the last one was a repeat, and the
  // timer that sends one again.
  private unconfirmed = new Map<string, { waiting: number; repeated: boolean }>();
  private confirmTimers = new Map<string, ReturnType<typeof setTimeout>>();

  static urlFor(serverUrl: string): string {
    return `${withoutTrailingSlash(serverUrl.replace(/^http/, "ws"))}/cable`;
  }

  constructor(url: string, token: () => string | null | undefined, factory: SocketFactory = defaultFactory) {
    this.url = url;
    this.token = token;
    this.factory = factory;
    this.connect();
  }

  subscribe(conversationId: Id, callback: FrameHandler): () => void {
    const identifier = identifierFor(conversationId);
    let set = this.handlers.get(identifier);
    if (!set) {
      set = new Set();
      this.handlers.set(identifier, set);
      if (!this.pendingUnsubscribes.delete(identifier)) this.sendSubscribe(identifier);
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
        this.queueUnsubscribe(identifier);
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
    this.forgetConnection();
    this.socket?.close();
  }

  private emitStatus(status: CableStatus): void {
    this.status = status;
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
    this.connectTimer = setTimeout(() => this.abandon(socket), CONNECT_TIMEOUT_MS);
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
        this.clearConnectTimer();
        this.clearConfirmations();
        this.welcomed = true;
        this.emitStatus("open");
        this.startWatchdog();
        for (const identifier of this.handlers.keys()) this.sendSubscribe(identifier);
        if (wasOpened) for (const cb of [...this.reconnectCbs]) cb();
        return;
      }
      case "disconnect":
        if (f.reconnect === false) this.close();
        return;
      case "confirm_subscription":
      case "reject_subscription":
        if (typeof f.identifier === "string") this.answered(f.identifier, f.type === "confirm_subscription");
        return;
      case "ping":
        return;
    }
    if (typeof f.identifier === "string" && f.identifier !== "" && f.message !== undefined && f.message !== null) {
      const set = this.handlers.get(f.identifier);
      if (set) for (const cb of [...set]) cb(f.message as RealtimeFrame);
    }
  }

  private sendSubscribe(identifier: string, repeat = false): void {
    if (!this.send({ command: "subscribe", identifier })) return;
    // A repeat stands for every earlier command, whose answers may never come.
    const waiting = repeat ? 1 : (this.unconfirmed.get(identifier)?.waiting ?? 0) + 1;
    this.unconfirmed.set(identifier, { waiting, repeated: repeat });
    this.armConfirmTimer(identifier);
  }

  private armConfirmTimer(identifier: string): void {
    const old = this.confirmTimers.get(identifier);
    if (old !== undefined) clearTimeout(old);
    const timer = setTimeout(() => {
      this.confirmTimers.delete(identifier);
      const entry = this.unconfirmed.get(identifier);
      if (entry && !entry.repeated && this.handlers.has(identifier)) this.sendSubscribe(identifier, true);
      else this.unconfirmed.delete(identifier);
    }, CONFIRM_TIMEOUT_MS);
    this.confirmTimers.set(identifier, timer);
  }

  // A rejection is final until the next welcome; a confirmation settles the identifier once every
  // subscribe sent for it has been answered.
  private answered(identifier: string, confirmed: boolean): void {
    const entry = this.unconfirmed.get(identifier);
    if (entry === undefined) return;
    if (confirmed && entry.waiting > 1) {
      entry.waiting -= 1;
      return;
    }
    this.unconfirmed.delete(identifier);
    const timer = this.confirmTimers.get(identifier);
    if (timer !== undefined) clearTimeout(timer);
    this.confirmTimers.delete(identifier);
  }

  private clearConfirmations(): void {
    for (const timer of this.confirmTimers.values()) clearTimeout(timer);
    this.confirmTimers.clear();
    this.unconfirmed.clear();
  }

  private queueUnsubscribe(identifier: string): void {
    // While not welcomed nothing is sent, and the next welcome does not subscribe it.
    if (!this.welcomed) return;
    this.pendingUnsubscribes.add(identifier);
    if (this.flushScheduled) return;
    this.flushScheduled = true;
    queueMicrotask(() => {
      this.flushScheduled = false;
      const identifiers = [...this.pendingUnsubscribes];
      this.pendingUnsubscribes.clear();
      for (const id of identifiers) {
        const timer = this.confirmTimers.get(id);
        if (timer !== undefined) clearTimeout(timer);
        this.confirmTimers.delete(id);
        this.send({ command: "unsubscribe", identifier: id });
      }
    });
  }

  private startWatchdog(): void {
    this.stopWatchdog();
    this.watchdog = setInterval(() => {
      if (Date.now() - this.lastSeen > SILENCE_LIMIT_MS && this.socket) this.abandon(this.socket);
    }, WATCHDOG_INTERVAL_MS);
  }

  private stopWatchdog(): void {
    if (this.watchdog !== null) clearInterval(this.watchdog);
    this.watchdog = null;
  }

  private clearConnectTimer(): void {
    if (this.connectTimer !== null) clearTimeout(this.connectTimer);
    this.connectTimer = null;
  }

  // What belongs to one connection: its timers, its answers still awaited and its queued commands.
  private forgetConnection(): void {
    this.welcomed = false;
    this.stopWatchdog();
    this.clearConnectTimer();
    this.clearConfirmations();
    this.pendingUnsubscribes.clear();
  }

  // A browser can keep a dead socket closing for a minute before its close event; the client does
  // not wait for it.
  private abandon(socket: CableSocket): void {
    if (socket !== this.socket) return;
    socket.onmessage = null;
    socket.onclose = null;
    socket.onerror = null;
    try {
      socket.close();
    } catch {
      // Closing is only a courtesy to the service here.
    }
    this.dropped(socket);
  }

  private dropped(socket: CableSocket | null): void {
    // A close event of a socket already replaced changes nothing.
    if (socket !== null && socket !== this.socket) return;
    this.socket = null;
    this.forgetConnection();
    this.emitStatus("closed");
    if (this.closed) return;
    const delay = Math.min(30_000, 500 * 2 ** this.attempts) + Math.random() * 400;
    this.attempts += 1;
    this.retryTimer = setTimeout(() => this.connect(), delay);
  }

  private send(command: Command): boolean {
    if (!this.welcomed || !this.socket || this.socket.readyState !== OPEN) return false;
    this.socket.send(JSON.stringify(command));
    return true;
  }
}
