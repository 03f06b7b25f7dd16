import { act, renderHook, waitFor } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppProvider, useApp, useSession } from "./app";
import { downloadAndSave } from "./downloads";
import { queryKeys } from "./queryKeys";
import { fetchConversationsKeepingReadMarks, noteReadMark } from "./readMarks";
import { useToasts } from "./toasts";

const me = (surface = "vek") => ({
  user: { id: "u1", display_name: "Ada", role: "admin" },
  workspace: { id: "w1", name: "Acme", surface },
  vek_dm_id: "c1",
});

let sockets: { protocols: string[]; closed: boolean }[];
class FakeWebSocket {
  readyState = 0;
  onmessage = null;
  onclose: (() => void) | null = null;
  onerror = null;
  record: { protocols: string[]; closed: boolean };
  constructor(_url: string, protocols: string[]) {
    this.record = { protocols, closed: false };
    sockets.push(this.record);
  }
  send() {}
  close() {
    this.record.closed = true;
    this.onclose?.();
  }
}

function stubFetch(handler: (url: string) => Response | Promise<Response>) {
  const fn = vi.fn(async (url: string) => handler(url));
  vi.stubGlobal("fetch", fn);
  return fn;
}
const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

function renderApp(strict = false) {
  const wrapper = ({ children }: { children: ReactNode }) =>
    strict ? (
      <StrictMode>
        <AppProvider>{children}</AppProvider>
      </StrictMode>
    ) : (
      <AppProvider>{children}</AppProvider>
    );
  return renderHook(() => useApp(), { wrapper });
}

beforeEach(() => {
  sockets = [];
  sessionStorage.clear();
  vi.stubGlobal("WebSocket", FakeWebSocket);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("session restore", () => {
  it("signs in from the stored token, with one realtime connection carrying it", async () => {
    sessionStorage.setItem("vek.dev.session", "tok1");
    const fetch = stubFetch(() => json(200, me()));
    const { result } = renderApp();
    expect(result.current.restoring).toBe(true);
    await waitFor(() => expect(result.current.restoring).toBe(false));
    expect(result.current.session).toEqual({ token: "tok1", user: me().user, workspace: me().workspace });
    expect((fetch.mock.calls[0] as unknown[])[1]).toMatchObject({ headers: { Authorization: "Bearer tok1" } });
    await waitFor(() => expect(result.current.realtime).not.toBeNull());
    expect(sockets.map((s) => s.protocols[1])).toEqual(["vek-app-token.tok1"]);
  });

  it("under strict mode ends signed in with one live socket", async () => {
    sessionStorage.setItem("vek.dev.session", "tok1");
    stubFetch(() => json(200, me()));
    const { result } = renderApp(true);
    await waitFor(() => expect(result.current.realtime).not.toBeNull());
    expect(result.current.session?.token).toBe("tok1");
    expect(result.current.api.token()).toBe("tok1");
    expect(sockets.filter((s) => !s.closed)).toHaveLength(1);
  });

  it.each<[string, () => Response | Promise<Response>, string | null]>([
    ["a 401 forgets the stored token", () => new Response("", { status: 401 }), null],
    ["no connection keeps it for the next start", () => Promise.reject(new TypeError("offline")), "tok1"],
  ])("%s", async (_name, answer, stored) => {
    sessionStorage.setItem("vek.dev.session", "tok1");
    stubFetch(answer);
    const { result } = renderApp();
    await waitFor(() => expect(result.current.restoring).toBe(false));
    expect(result.current.session).toBeNull();
    expect(sessionStorage.getItem("vek.dev.session")).toBe(stored);
    expect(result.current.queryClient.getQueryCache().getAll()).toEqual([]);
  });

  it("without a stored token ends at once without a request", async () => {
    const fetch = stubFetch(() => json(200, me()));
    const { result } = renderApp();
    await waitFor(() => expect(result.current.restoring).toBe(false));
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe("meetings-only mode", () => {
  it("a teams workspace is meetings-only at once and opens no socket", async () => {
    sessionStorage.setItem("vek.dev.session", "tok1");
    stubFetch(() => json(200, me("teams")));
    const { result } = renderApp();
    await waitFor(() => expect(result.current.session).not.toBeNull());
    expect([result.current.meetingsOnly, result.current.realtime]).toEqual([true, null]);
    expect(sockets).toEqual([]);
  });

  it("a meetings_only answer switches the mode and closes the socket; sign-in clears it", async () => {
    stubFetch(() => json(403, { error: "meetings_only" }));
    const { result } = renderApp();
    await waitFor(() => expect(result.current.restoring).toBe(false));
    await act(() => result.current.signedIn({ token: "tok2", ...me() }, result.current.api));
    await waitFor(() => expect(result.current.realtime).not.toBeNull());
    await act(() => result.current.api.conversations().catch(() => {}));
    expect([result.current.meetingsOnly, result.current.realtime, sockets[0].closed]).toEqual([true, null, true]);
    await act(() => result.current.signedIn({ token: "tok3", ...me() }, result.current.api));
    expect(result.current.meetingsOnly).toBe(false);
    expect(sessionStorage.getItem("vek.dev.session")).toBe("tok3");
  });
});

describe("sign-in", () => {
  it("takes an answer only from the server still chosen, and starts from an empty cache", async () => {
    stubFetch(() => json(200, {}));
    const { result } = renderApp();
    await waitFor(() => expect(result.current.restoring).toBe(false));
    const asked = result.current.api;
    act(() => result.current.setServerUrl("http://127.0.0.1:8788"));
    expect(result.current.api).not.toBe(asked);
    await expect(act(() => result.current.signedIn({ token: "tokA", ...me() }, asked))).rejects.toThrow();
    expect([result.current.session, result.current.api.token(), sessionStorage.getItem("vek.dev.session")]).toEqual([
      null,
      null,
      null,
    ]);
    expect(sockets).toEqual([]);

    result.current.queryClient.setQueryData(["me"], me()); // written while signed out
    await act(() => result.current.signedIn({ token: "tokB", ...me() }, result.current.api));
    expect(result.current.session?.token).toBe("tokB");
    expect(result.current.queryClient.getQueryData(["me"])).toBeUndefined();
  });
});

describe("sign-out", () => {
  it("signs out locally even when the service fails, and empties the cache", async () => {
    stubFetch(() => Promise.reject(new TypeError("offline")));
    const { result } = renderApp();
    await waitFor(() => expect(result.current.restoring).toBe(false));
    await act(() => result.current.signedIn({ token: "tok", ...me() }, result.current.api));
    result.current.queryClient.setQueryData(["me"], me());
    await act(() => result.current.signOut());
    expect([result.current.session, sessionStorage.getItem("vek.dev.session")]).toEqual([null, null]);
    expect(result.current.queryClient.getQueryData(["me"])).toBeUndefined();
    expect(result.current.api.token()).toBeNull();
  });

  it("ends the session's toasts, and a download of that session that fails later shows the next user nothing", async () => {
    stubFetch(() => json(204, null));
    const { result } = renderHook(() => ({ app: useApp(), toasts: useToasts().map((t) => t.text) }), {
      wrapper: ({ children }: { children: ReactNode }) => <AppProvider>{children}</AppProvider>,
    });
    await waitFor(() => expect(result.current.app.restoring).toBe(false));
    await act(() => result.current.app.signedIn({ token: "tok-ada", ...me() }, result.current.app.api));
    const failed = () => Promise.reject(new Error("offline"));
    await act(() => downloadAndSave("launch-numbers.csv", failed));
    let failLate = (_: Error) => {};
    const late = downloadAndSave("q3-plan.pdf", () => new Promise<Blob>((_, reject) => (failLate = reject)));
    expect(result.current.toasts).toEqual(["Could not save launch-numbers.csv. Try again."]);

    await act(() => result.current.app.signOut());
    expect(result.current.toasts).toEqual([]);
    const ben = { ...me(), user: { id: "u2", display_name: "Ben", role: "member" } };
    await act(() => result.current.app.signedIn({ token: "tok-ben", ...ben }, result.current.app.api));
    await act(async () => {
      failLate(new Error("offline"));
      await late;
    });
    expect(result.current.toasts).toEqual([]);
  });

  it("forgets the read marks still on their way: the next user's list is the service's", async () => {
    stubFetch(() => json(204, null));
    const { result } = renderApp();
    await waitFor(() => expect(result.current.restoring).toBe(false));
    const general = (unread: number) => ({
      id: "c7",
      kind: "channel",
      name: "general",
      member: true,
      unread_count: unread,
      last_message_id: 90,
      last_read_message_id: unread === 0 ? 90 : 80,
    });
    const queryClient = result.current.queryClient;
    await act(() => result.current.signedIn({ token: "tok-ada", ...me() }, result.current.api));
    noteReadMark(queryClient, "c7", new Promise(() => {}));
    await act(() => result.current.signOut());
    const ben = { ...me(), user: { id: "u2", display_name: "Ben", role: "member" } };
    await act(() => result.current.signedIn({ token: "tok-ben", ...ben }, result.current.api));
    queryClient.setQueryData(queryKeys.conversations, [general(0)]);
    const list = await fetchConversationsKeepingReadMarks(queryClient, async () => [general(10)]);
    expect(list).toEqual([general(10)]);
  });

  it.each([
    ["useApp outside the provider", () => renderHook(() => useApp()), "useApp outside AppProvider"],
    [
      "useSession while signed out",
      () =>
        renderHook(() => useSession(), {
          wrapper: ({ children }: { children: ReactNode }) => (
            <AppProvider api={undefined} initialSession={null}>
              {children}
            </AppProvider>
          ),
        }),
      "useSession while signed out",
    ],
  ])("%s throws", (_name, render, message) => {
    stubFetch(() => json(200, {}));
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(render).toThrow(message);
  });
});
