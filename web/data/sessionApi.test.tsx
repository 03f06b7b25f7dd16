import { act, cleanup, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "./api";
import { AppProvider, useApp } from "./app";
import { useSessionApi } from "./sessionApi";
import { finishBeforeSignOut, holdSignOut } from "./signOutWork";
import { ADA, BEN, NORTHWIND, TEST_SERVER } from "./testFixtures";

interface Call {
  path: string;
  auth: string | null;
}

/** Signed in as Ada; every request is answered by `answer`, in the order made. */
function renderSignedIn(answer: (call: Call) => Response | Promise<Response>) {
  const calls: Call[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const call = {
        path: `${init.method ?? "GET"} ${String(url).replace(`${TEST_SERVER}/app-api/v1/`, "")}`,
        auth: (init.headers as Record<string, string>).Authorization ?? null,
      };
      calls.push(call);
      return answer(call);
    }),
  );
  let token: string | null = "tok";
  const signedOutBy401 = vi.fn();
  const api = new ApiClient(TEST_SERVER, () => token, signedOutBy401);
  const wrapper = ({ children }: { children?: ReactNode }) => (
    <AppProvider api={api} realtime={null} initialSession={{ token: "tok", user: ADA, workspace: NORTHWIND }}>
      {children}
    </AppProvider>
  );
  const view = renderHook(() => ({ app: useApp(), sessionApi: useSessionApi() }), { wrapper });
  const switchToBen = async () => {
    await act(() => view.result.current.app.signOut());
    token = "tok2";
    await act(() => view.result.current.app.signedIn({ token: "tok2", user: BEN, workspace: NORTHWIND }, api));
  };
  return { ...view, calls, switchToBen, signedOutBy401 };
}

const ok = () => new Response(JSON.stringify({ meeting: { id: "m1" } }), { status: 200 });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("a screen's own client", () => {
  it("sends with its session's token, and nothing once another session is in", async () => {
    const { result, calls, switchToBen } = renderSignedIn(ok);
    const adas = result.current.sessionApi;
    await adas.updateMeeting("m1", { user_notes: "mine" });
    await switchToBen();
    await expect(adas.updateMeeting("m1", { user_notes: "still mine" })).rejects.toMatchObject({
      code: "signed_out",
    });
    expect(calls.filter((c) => c.path === "PATCH meetings/m1")).toEqual([
      { path: "PATCH meetings/m1", auth: "Bearer tok" },
    ]);
    await result.current.sessionApi.updateMeeting("m1", { user_notes: "Ben's" });
    expect(calls.at(-1)).toEqual({ path: "PATCH meetings/m1", auth: "Bearer tok2" });
  });

  it("signs out on a refusal only while its session is still the signed-in one", async () => {
    let refuse: (r: Response) => void = () => {};
    const { result, switchToBen, signedOutBy401 } = renderSignedIn((call) =>
      call.path === "PATCH meetings/m1" ? new Promise((resolve) => (refuse = resolve)) : ok(),
    );
    const adas = result.current.sessionApi;
    const first = adas.updateMeeting("m1", { user_notes: "mine" }).catch(() => {});
    refuse(new Response(null, { status: 401 }));
    await first;
    expect(signedOutBy401).toHaveBeenCalledTimes(1);

    const late = adas.updateMeeting("m1", { user_notes: "mine" }).catch(() => {});
    await switchToBen();
    refuse(new Response(null, { status: 401 }));
    await late;
    expect(signedOutBy401).toHaveBeenCalledTimes(1);
  });
});

describe("a sign-out", () => {
  it("lets the work held for it go out first, whatever that work answers", async () => {
    const { result, calls } = renderSignedIn(ok);
    const api = result.current.sessionApi;
    const releaseFailing = holdSignOut(() => Promise.reject(new Error("did not save")));
    const releaseNotes = holdSignOut(() => api.updateMeeting("m1", { user_notes: "last words" }));
    // Work that ended before the sign-out is not waited for again.
    await finishBeforeSignOut(api.finishMeeting("m0", "2026-03-02T10:00:00.000Z"));
    await act(() => result.current.app.signOut());
    releaseFailing();
    releaseNotes();
    expect(calls.map((c) => `${c.path} ${c.auth}`)).toEqual([
      "POST meetings/m0/finish Bearer tok",
      "PATCH meetings/m1 Bearer tok",
      "DELETE session Bearer tok",
    ]);
    expect(result.current.app.session).toBeNull();
  });
});
