import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CableClient,
  CONFIRM_TIMEOUT_MS,
  CONNECT_TIMEOUT_MS,
  type CableSocket,
  type CableStatus,
  type RealtimeFrame,
} from "./cable";

class FakeSocket implements CableSocket {
  readyState = 0;
  sent: unknown[] = [];
  closeCalls = 0;
  // As a browser does with a dead connection: close() leaves the socket closing, and its close
  // event comes only at release().
  holdClose = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  constructor(
    readonly url: string,
    readonly protocols: string[],
  ) {}
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  close() {
    this.closeCalls += 1;
    if (this.holdClose) this.readyState = 2;
    else this.drop();
  }
  release() {
    this.holdClose = false;
    this.drop();
  }
  // The service's side.
  frame(value: unknown) {
    this.onmessage?.({ data: typeof value === "string" ? value : JSON.stringify(value) });
  }
  open() {
    this.readyState = 1;
  }
  welcome() {
    this.open();
    this.frame({ type: "welcome" });
  }
  confirm(id: string, type = "confirm_subscription") {
    this.frame({ type, identifier: sub(id).identifier });
  }
  drop() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.({});
  }
}

function setup(token: () => string | null = () => "tok") {
  const sockets: FakeSocket[] = [];
  const statuses: CableStatus[] = [];
  const factory = vi.fn((url: string, protocols: string[]) => {
    const s = new FakeSocket(url, protocols);
    sockets.push(s);
    return s;
  });
  const client = new CableClient("wss://svc.test/cable", token, factory);
  client.onStatus((s) => statuses.push(s));
  const last = () => sockets[sockets.length - 1];
  return { client, sockets, statuses, factory, last };
}

const sub = (id: string) => ({
  command: "subscribe",
  identifier: `{"channel":"AppConversationChannel","conversation_id":"${id}"}`,
});
const unsub = (id: string) => ({ ...sub(id), command: "unsubscribe" });
// Queued commands go out at the end of the current task.
const flush = () => Promise.resolve();

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(Math, "random").mockReturnValue(0);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("CableClient", () => {
  it.each([
    ["https://svc.test", "wss://svc.test/cable"],
    ["https://svc.test/", "wss://svc.test/cable"],
    ["http://127.0.0.1:8787", "ws://127.0.0.1:8787/cable"],
  ])("urlFor(%s)", (server, url) => expect(CableClient.urlFor(server)).toBe(url));

  it("opens nothing without a token, and never retries", () => {
    const { factory } = setup(() => null);
    vi.advanceTimersByTime(120_000);
    expect(factory).not.toHaveBeenCalled();
  });

  it("offers the two subprotocols in order", () => {
    const { last } = setup();
    expect(last().protocols).toEqual(["actioncable-v1-json", "vek-app-token.tok"]);
    expect(last().url).toBe("wss://svc.test/cable");
  });

  it("counts subscriptions and subscribes at the welcome", async () => {
    const { client, last } = setup();
    const a = vi.fn();
    const offEarly = client.subscribe("1", a);
    const offGone = client.subscribe("2", vi.fn());
    offGone(); // while not open: nothing sent, and the welcome does not subscribe it
    expect(last().sent).toEqual([]);
    last().welcome();
    expect(last().sent).toEqual([sub("1")]);

    const offSecond = client.subscribe("1", vi.fn());
    expect(last().sent).toEqual([sub("1")]);
    offEarly();
    offEarly();
    expect(last().sent).toEqual([sub("1")]);
    offSecond();
    await flush();
    expect(last().sent).toEqual([sub("1"), unsub("1")]);
  });

  it("delivers channel messages by identifier but not control frames", () => {
    const { client, last } = setup();
    const cb = vi.fn();
    client.subscribe("5", cb);
    last().welcome();
    const identifier = sub("5").identifier;
    for (const type of ["ping", "confirm_subscription", "reject_subscription"]) {
      last().frame({ type, identifier, message: { id: 1 } });
    }
    last().frame({ identifier: sub("6").identifier, message: { id: 2 } });
    last().frame("not json");
    last().frame({ identifier, message: { type: "message.created", message: { id: 3 } } });
    expect(cb.mock.calls).toEqual([[{ type: "message.created", message: { id: 3 } }]]);
  });

  it("runs reconnect callbacks from the second welcome on, and re-subscribes", () => {
    const { client, sockets, statuses, last } = setup();
    const reconnected = vi.fn();
    client.onReconnect(reconnected);
    client.subscribe("1", vi.fn());
    last().welcome();
    expect(reconnected).not.toHaveBeenCalled();
    last().drop();
    expect([statuses, client.status]).toEqual([["open", "closed"], "closed"]);
    vi.advanceTimersByTime(500);
    expect(sockets).toHaveLength(2);
    last().welcome();
    expect(client.status).toBe("open");
    expect(last().sent).toEqual([sub("1")]);
    expect(reconnected).toHaveBeenCalledTimes(1);
    expect(statuses).toEqual(["open", "closed", "connecting", "open"]);
  });

  it("backs off 0.5, 1, 2, 4 ... s up to 30 s, and a welcome resets it", () => {
    const { sockets, last } = setup();
    const delays = [500, 1000, 2000, 4000, 8000, 16000, 30000, 30000];
    for (const delay of delays) {
      const before = sockets.length;
      last().drop();
      vi.advanceTimersByTime(delay - 1);
      expect(sockets).toHaveLength(before);
      vi.advanceTimersByTime(1);
      expect(sockets).toHaveLength(before + 1);
    }
    last().welcome();
    last().drop();
    vi.advanceTimersByTime(500);
    expect(sockets).toHaveLength(delays.length + 2);
  });

  it("closes a silent connection after 12 to 15 s, and pings keep it", () => {
    const { last } = setup();
    const socket = last();
    socket.welcome();
    for (let i = 0; i < 10; i += 1) {
      vi.advanceTimersByTime(5_000);
      socket.frame({ type: "ping" });
    }
    expect(socket.closeCalls).toBe(0);
    vi.advanceTimersByTime(12_000);
    expect(socket.closeCalls).toBe(0);
    vi.advanceTimersByTime(3_000);
    expect(socket.closeCalls).toBe(1);
  });

  it.each([
    ["close()", (c: CableClient) => c.close()],
    [
      "a disconnect frame without reconnect",
      (_c: CableClient, s: FakeSocket) => s.frame({ type: "disconnect", reconnect: false }),
    ],
  ])("%s ends it for good", (_name, end) => {
    const { client, sockets, statuses, last } = setup();
    last().welcome();
    end(client, last());
    expect(statuses).toEqual(["open", "closed"]);
    vi.advanceTimersByTime(120_000);
    expect(sockets).toHaveLength(1);
  });

  it("close cancels a pending retry", () => {
    const { client, sockets, statuses, last } = setup();
    last().drop();
    client.close();
    vi.advanceTimersByTime(120_000);
    expect(sockets).toHaveLength(1);
    expect(statuses).toEqual(["closed"]);
  });

  it("a disconnect frame that allows reconnecting only waits for the close", () => {
    const { sockets, last } = setup();
    last().welcome();
    last().frame({ type: "disconnect", reconnect: true });
    expect(last().readyState).toBe(1);
    last().drop();
    vi.advanceTimersByTime(500);
    expect(sockets).toHaveLength(2);
  });

  it("treats a socket the browser refuses to build as a dropped connection", () => {
    let calls = 0;
    const statuses: CableStatus[] = [];
    const factory = vi.fn(() => {
      calls += 1;
      if (calls === 1) throw new DOMException("bad subprotocol", "SyntaxError");
      return new FakeSocket("", []);
    });
    const client = new CableClient("wss://svc.test/cable", () => "tok", factory);
    client.onStatus((s) => statuses.push(s));
    vi.advanceTimersByTime(500);
    expect(factory).toHaveBeenCalledTimes(2);
    expect(statuses).toEqual(["connecting"]);
    client.close();
  });
});

describe("CableClient commands", () => {
  it("sends a subscribe made before the welcome once, at the welcome", () => {
    const { client, last } = setup();
    last().open(); // the socket is open, the welcome has not come yet
    client.subscribe("1", vi.fn());
    expect(last().sent).toEqual([]);
    last().frame({ type: "welcome" });
    expect(last().sent).toEqual([sub("1")]);
  });

  it("an unsubscribe followed in the same task by a subscribe is never sent", async () => {
    const { client, last } = setup();
    const ids = Array.from({ length: 40 }, (_, i) => String(i + 1));
    const offs = ids.map((id) => client.subscribe(id, vi.fn()));
    last().welcome();
    ids.forEach((id) => last().confirm(id));
    const sentBefore = last().sent.length;
    const fresh = ids.map(() => vi.fn());
    ids.forEach((id, i) => {
      offs[i]();
      client.subscribe(id, fresh[i]);
    });
    await flush();
    expect(last().sent.slice(sentBefore)).toEqual([]);
    last().frame({ identifier: sub("7").identifier, message: { type: "message.created", message: { id: 1 } } });
    expect(fresh[6]).toHaveBeenCalledTimes(1);
  });

  it("an unsubscribe left alone goes out at the end of the task", async () => {
    const { client, last } = setup();
    const off = client.subscribe("1", vi.fn());
    last().welcome();
    off();
    expect(last().sent).toEqual([sub("1")]);
    await flush();
    expect(last().sent).toEqual([sub("1"), unsub("1")]);
    client.subscribe("1", vi.fn()); // a later subscribe is a new command
    expect(last().sent).toEqual([sub("1"), unsub("1"), sub("1")]);
  });

  it("sends an unanswered subscribe once more, and nothing after an answer", () => {
    const { client, last } = setup();
    client.subscribe("1", vi.fn());
    client.subscribe("2", vi.fn());
    client.subscribe("3", vi.fn());
    last().welcome();
    last().confirm("1");
    last().confirm("2", "reject_subscription");
    vi.advanceTimersByTime(CONFIRM_TIMEOUT_MS - 1);
    expect(last().sent).toEqual([sub("1"), sub("2"), sub("3")]);
    vi.advanceTimersByTime(1);
    expect(last().sent).toEqual([sub("1"), sub("2"), sub("3"), sub("3")]);
    // No answer to the repeat either: the service already holds the subscription.
    vi.advanceTimersByTime(CONFIRM_TIMEOUT_MS);
    last().frame({ type: "ping" });
    vi.advanceTimersByTime(CONFIRM_TIMEOUT_MS);
    expect(last().sent).toHaveLength(4);
  });

  it("a confirmation that answers an earlier subscribe does not settle a later one", async () => {
    const { client, last } = setup();
    const off = client.subscribe("1", vi.fn());
    last().welcome();
    off();
    await flush();
    client.subscribe("1", vi.fn());
    // The service handled the second subscribe before the unsubscribe: it confirms only the first.
    last().confirm("1");
    vi.advanceTimersByTime(CONFIRM_TIMEOUT_MS);
    expect(last().sent).toEqual([sub("1"), unsub("1"), sub("1"), sub("1")]);
    last().confirm("1");
    vi.advanceTimersByTime(CONFIRM_TIMEOUT_MS + 1);
    expect(last().sent).toHaveLength(4);
  });

  it("a subscription dropped before its confirmation is not sent again after the drop", () => {
    const { client, sockets, last } = setup();
    client.subscribe("1", vi.fn());
    last().welcome();
    last().drop();
    vi.advanceTimersByTime(CONFIRM_TIMEOUT_MS * 2);
    expect(sockets[0].sent).toEqual([sub("1")]);
  });

  it("the callback receives the whole frame", () => {
    const { client, last } = setup();
    const frames: RealtimeFrame[] = [];
    client.subscribe("1", (frame: RealtimeFrame) => frames.push(frame));
    last().welcome();
    last().frame({ identifier: sub("1").identifier, message: { type: "message.updated", message: { id: 4 } } });
    expect(frames.map((f) => [f.type, f.message.id])).toEqual([["message.updated", 4]]);
  });
});

describe("CableClient on a dead connection", () => {
  it("the watchdog drops a silent socket at once, whatever its close event does", () => {
    const { client, sockets, statuses, last } = setup();
    const reconnected = vi.fn();
    client.onReconnect(reconnected);
    client.subscribe("1", vi.fn());
    const dead = last();
    dead.holdClose = true;
    dead.welcome();
    vi.advanceTimersByTime(15_000);
    expect([dead.closeCalls, statuses]).toEqual([1, ["open", "closed"]]);
    vi.advanceTimersByTime(500);
    expect(sockets).toHaveLength(2);
    last().welcome();
    expect([last().sent, reconnected.mock.calls.length]).toEqual([[sub("1")], 1]);
    dead.release(); // the browser gives up on the old socket at last
    dead.frame({ type: "disconnect", reconnect: false });
    expect(statuses).toEqual(["open", "closed", "connecting", "open"]);
    expect(client.closed).toBe(false);
  });

  it("an attempt that is never welcomed times out into the back-off", () => {
    const { sockets, statuses, last } = setup();
    last().holdClose = true;
    last().open(); // the server took the connection and says nothing
    vi.advanceTimersByTime(CONNECT_TIMEOUT_MS - 1);
    expect(statuses).toEqual([]);
    vi.advanceTimersByTime(1);
    expect([statuses, sockets[0].closeCalls]).toEqual([["closed"], 1]);
    vi.advanceTimersByTime(500);
    expect([sockets.length, statuses]).toEqual([2, ["closed", "connecting"]]);
    last().welcome(); // a welcomed connection has no time-out of this kind
    vi.advanceTimersByTime(CONNECT_TIMEOUT_MS + 1);
    expect(sockets).toHaveLength(2);
  });
});
