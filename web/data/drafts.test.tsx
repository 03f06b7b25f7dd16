import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateController } from "../desktop/updates/updateController";
import { readyUpdateController } from "../desktop/updates/testUpdates";
import { AppProvider, useApp } from "./app";
import { keepDraft, releaseDrafts, useDraftPlace, useDrafts, useSignedInDrafts, type Draft } from "./drafts";
import type { AuthResult } from "./types";

// The page's controller, replaced by one per test whose update is ready and whose installs are counted.
const updates = vi.hoisted(() => ({ controller: null as UpdateController | null, installs: (): number => 0 }));
vi.mock("../desktop/updates/updates", () => ({
  updateController: { hold: () => updates.controller!.hold() },
}));

const signIn = (userId: string, workspaceId = "w1"): AuthResult => ({
  token: `tok-${userId}-${workspaceId}`,
  user: { id: userId, display_name: userId, role: "member" },
  workspace: { id: workspaceId, name: workspaceId, surface: "app" },
});

const SERVER = "http://127.0.0.1:8787";
const OTHER_SERVER = "http://127.0.0.1:8788";

function renderPlace() {
  const wrapper = ({ children }: { children?: ReactNode }) => <AppProvider realtime={null}>{children}</AppProvider>;
  const view = renderHook(
    () => {
      useSignedInDrafts();
      const place = useDraftPlace(102, null, "in #general");
      return { app: useApp(), place, drafts: useDrafts(place) };
    },
    { wrapper },
  );
  return view;
}

let order = 0;
const draft = (text: string): Draft => ({ order: ++order, text, files: [], error: null });

beforeEach(async () => {
  sessionStorage.clear();
  localStorage.clear();
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response(null, { status: 204 })),
  );
  ({ controller: updates.controller, installs: updates.installs } = await readyUpdateController());
});
afterEach(() => {
  vi.unstubAllGlobals();
  sessionStorage.clear();
  localStorage.clear();
});

describe("drafts", () => {
  it("wait for the same user on the same server and workspace; nobody else finds them", async () => {
    const { result, unmount } = renderPlace();
    await waitFor(() => expect(result.current.app.restoring).toBe(false));
    act(() => result.current.app.setServerUrl(SERVER));
    await act(() => result.current.app.signedIn(signIn("ada"), result.current.app.api));
    const kept = draft("for Ada only");
    act(() => keepDraft(result.current.place, kept));
    expect(result.current.drafts).toEqual([kept]);

    const signInAgain = async (server: string, userId: string, workspaceId?: string) => {
      await act(() => result.current.app.signOut());
      act(() => result.current.app.setServerUrl(server));
      await act(() => result.current.app.signedIn(signIn(userId, workspaceId), result.current.app.api));
      return result.current.drafts;
    };
    expect(await signInAgain(SERVER, "ben")).toEqual([]);
    expect(await signInAgain(SERVER, "ada", "w2")).toEqual([]);
    expect(await signInAgain(OTHER_SERVER, "ada")).toEqual([]);
    expect(await signInAgain(SERVER, "ada")).toEqual([kept]);
    act(() => releaseDrafts(result.current.place, [kept]));
    expect(result.current.drafts).toEqual([]);
    unmount();
  });

  it("of a thread wait for that thread alone, not for its conversation or another thread", async () => {
    const wrapper = ({ children }: { children?: ReactNode }) => <AppProvider realtime={null}>{children}</AppProvider>;
    const { result, unmount } = renderHook(
      () => {
        const places = {
          conversation: useDraftPlace(102, null, "in #general"),
          thread: useDraftPlace(102, 7001, "in a thread of #general"),
          otherThread: useDraftPlace(102, 7002, "in a thread of #general"),
        };
        const drafts = {
          conversation: useDrafts(places.conversation),
          thread: useDrafts(places.thread),
          otherThread: useDrafts(places.otherThread),
        };
        return { app: useApp(), places, drafts };
      },
      { wrapper },
    );
    await waitFor(() => expect(result.current.app.restoring).toBe(false));
    await act(() => result.current.app.signedIn(signIn("ada"), result.current.app.api));
    const reply = draft("a reply that did not go out");
    act(() => keepDraft(result.current.places.thread, reply));
    expect(result.current.drafts).toEqual({ conversation: [], thread: [reply], otherThread: [] });
    act(() => releaseDrafts(result.current.places.thread, [reply]));
    unmount();
  });

  /** Signed in as Ada, with a draft of hers kept while a send held the restart that was asked for. */
  async function adaDraftHoldingRestart(text: string) {
    const view = renderPlace();
    await waitFor(() => expect(view.result.current.app.restoring).toBe(false));
    await act(() => view.result.current.app.signedIn(signIn("ada"), view.result.current.app.api));
    const send = updates.controller!.hold();
    await updates.controller!.restart();
    const kept = draft(text);
    act(() => keepDraft(view.result.current.place, kept));
    send();
    expect(updates.installs()).toBe(0);
    return { ...view, kept };
  }

  it("hold a restart while their user is signed in, until their composer takes them", async () => {
    const { result, unmount, kept } = await adaDraftHoldingRestart("not sent");
    act(() => releaseDrafts(result.current.place, [kept]));
    expect(updates.installs()).toBe(1);
    unmount();
  });

  it("of a session that ended hold no restart the next user asks for", async () => {
    const view = renderPlace();
    await waitFor(() => expect(view.result.current.app.restoring).toBe(false));
    await act(() => view.result.current.app.signedIn(signIn("ada"), view.result.current.app.api));
    act(() => keepDraft(view.result.current.place, draft("Ada's, left behind")));
    await act(() => view.result.current.app.signOut());
    await act(() => view.result.current.app.signedIn(signIn("ben"), view.result.current.app.api));
    expect(view.result.current.drafts).toEqual([]);
    await act(() => updates.controller!.restart());
    expect(updates.installs()).toBe(1);
    // Ada's next sign-in finds it; taken, it leaves nothing for the next test.
    await act(() => view.result.current.app.signOut());
    await act(() => view.result.current.app.signedIn(signIn("ada"), view.result.current.app.api));
    act(() => releaseDrafts(view.result.current.place, view.result.current.drafts));
    view.unmount();
  });

  it("of a session that ended hold no later restart", async () => {
    const { result, unmount } = await adaDraftHoldingRestart("left behind");
    await act(() => result.current.app.signOut());
    expect(updates.installs()).toBe(1);
    // Ada's next sign-in finds it; taken, it leaves nothing for the next test.
    await act(() => result.current.app.signedIn(signIn("ada"), result.current.app.api));
    act(() => releaseDrafts(result.current.place, result.current.drafts));
    expect(result.current.drafts).toEqual([]);
    unmount();
  });
});
