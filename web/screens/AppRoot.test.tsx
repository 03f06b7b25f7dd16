// The app root and sign-in screens inside a stand-in desktop host, under strict mode as in the product.
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const host = vi.hoisted(() => {
  type Handler = (e: { event: string; payload: unknown }) => void;
  const handlers = new Set<Handler>();
  const commands: string[] = [];
  (window as unknown as { __VANTLE_HOST__: unknown }).__VANTLE_HOST__ = {
    platform: "linux",
    async invoke(command: string) {
      commands.push(command);
      if (command === "plugin:store|load") return 1;
      if (command === "plugin:store|get") return [null, false];
      if (command === "plugin:os|hostname") throw "not granted";
      return null;
    },
    async listen(_event: string, handler: Handler) {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  };
  return {
    commands,
    listening: () => handlers.size > 0,
    deliver(url: string) {
      for (const h of [...handlers]) h({ event: "deep-link://new-url", payload: [url] });
    },
  };
});

import { ApiClient, ApiError, ChooseWorkspaceError } from "../data/api";
import { AppProvider } from "../data/app";
import { recordIntent } from "../desktop/meetingStores";
import type { AuthResult } from "../data/types";
import { AppRoot } from "./AppRoot";
import { beginSlackSignIn, takeCodeVerifier } from "./signin/pkce";

const AUTH: AuthResult = {
  token: "t-1",
  user: { id: "u1", display_name: "Ada Lovelace", role: "admin" },
  workspace: { id: "w1", name: "Acme", surface: null },
};
const RECORD_NOTICE = "Sign in, and Vantle opens ready to record your meeting.";
const CANCELLED = "Slack sign-in was cancelled. Start again from the Vantle app.";
const NO_VERIFIER = "This sign-in started before Vantle last opened. Sign in with Slack again.";

let api: ApiClient;
beforeEach(() => {
  api = new ApiClient("http://svc.test", () => null);
  vi.spyOn(api, "requestCode").mockResolvedValue(undefined);
  vi.spyOn(api, "verify").mockResolvedValue(AUTH);
  vi.spyOn(api, "acceptInvite").mockResolvedValue(AUTH);
  vi.spyOn(api, "slackSignIn").mockResolvedValue(AUTH);
  vi.spyOn(api, "signOut").mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  takeCodeVerifier();
  recordIntent.clear();
});

function renderApp() {
  render(
    <StrictMode>
      <AppProvider api={api} realtime={null}>
        <AppRoot />
      </AppProvider>
    </StrictMode>,
  );
}

async function deliver(url: string) {
  await waitFor(() => expect(host.listening()).toBe(true));
  act(() => host.deliver(url));
}

/** The workspace window's sidebar, naming the workspace and who is signed in. */
async function findSignedIn(name = "Ada Lovelace", workspace = "Acme") {
  const sidebar = await screen.findByRole("navigation", { name: "Conversations" });
  expect(sidebar.querySelector(".ws-title")).toHaveTextContent(workspace);
  expect(sidebar.querySelector(".user-name")).toHaveTextContent(name);
}

async function signInByEmail(user: ReturnType<typeof userEvent.setup>) {
  await user.type(screen.getByLabelText("Work email"), "ada@acme.test");
  await user.click(screen.getByRole("button", { name: "Email me a code" }));
  await screen.findByRole("heading", { name: "Check your email" });
  await user.paste("123456");
  await findSignedIn();
}

async function pressSignOut(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole("button", { name: /Ada Lovelace/ }));
  await user.click(screen.getByRole("menuitem", { name: "Sign out" }));
}

async function signOut(user: ReturnType<typeof userEvent.setup>) {
  await pressSignOut(user);
  await screen.findByRole("heading", { name: "Sign in to Vantle" });
}

describe("app root", () => {
  it("a Slack return acts on one sign-in screen only; the same link again is news", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp();
    await screen.findByRole("heading", { name: "Sign in to Vantle" });
    await deliver("vantle://auth/slack?error=access_denied");
    expect(await screen.findByRole("alert")).toHaveTextContent(CANCELLED);

    await signInByEmail(user);
    await signOut(user);
    expect(screen.queryByText(CANCELLED)).toBeNull();
    expect(screen.getByText("For teams that use Vek in Slack: record meetings and see usage.")).toBeInTheDocument();

    await deliver("vantle://auth/slack?error=access_denied");
    expect(await screen.findByRole("alert")).toHaveTextContent(CANCELLED);
  });

  it("takes the verifier once under strict mode and keeps the outcome of the request", async () => {
    vi.mocked(api.slackSignIn).mockRejectedValueOnce(
      new ApiError(500, "error", "Vek's server had a problem. Try again in a moment."),
    );
    const user = userEvent.setup({ delay: null });
    renderApp();
    await user.click(await screen.findByRole("button", { name: "Sign in with Slack" }));
    await screen.findByText("Finish in your browser. Vantle opens again when Slack is done.");
    await waitFor(() => expect(host.commands).toContain("plugin:opener|open_url"));

    await deliver("vantle://auth/slack?code=abc-123");
    expect(await screen.findByRole("alert")).toHaveTextContent("Vek's server had a problem. Try again in a moment.");
    expect(api.slackSignIn).toHaveBeenCalledTimes(1);
    const body = vi.mocked(api.slackSignIn).mock.calls[0][0];
    expect(body).toEqual({
      code: "abc-123",
      code_verifier: expect.stringMatching(/^[A-Za-z0-9_-]{43}$/),
      device_name: expect.any(String),
      platform: "linux",
    });

    // The verifier was used up: the same link again finds none and sends nothing.
    await deliver("vantle://auth/slack?code=abc-123");
    expect(await screen.findByText(NO_VERIFIER)).toBeInTheDocument();
    expect(api.slackSignIn).toHaveBeenCalledTimes(1);
  });

  it("a Slack return with a pending verifier signs in", async () => {
    renderApp();
    await screen.findByRole("heading", { name: "Sign in to Vantle" });
    await beginSlackSignIn("http://svc.test");
    await deliver("vantle://auth/slack?code=ok");
    await findSignedIn();
    expect(api.slackSignIn).toHaveBeenCalledTimes(1);
  });

  it("an error return empties the pending slot, so a later code for that start finds no verifier", async () => {
    renderApp();
    await screen.findByRole("heading", { name: "Sign in to Vantle" });
    await beginSlackSignIn("http://svc.test");
    await deliver("vantle://auth/slack?error=access_denied");
    expect(await screen.findByRole("alert")).toHaveTextContent(CANCELLED);
    await deliver("vantle://auth/slack?code=late");
    expect(await screen.findByRole("alert")).toHaveTextContent(NO_VERIFIER);
    expect(api.slackSignIn).not.toHaveBeenCalled();
  });

  it("an invite opens the join form once; one that arrives while signed in waits for the sign-out", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp();
    await screen.findByRole("heading", { name: "Sign in to Vantle" });
    await deliver("vantle://invite/AB12cd");
    await screen.findByText("Your invite is ready. Use the address it was sent to.");
    expect(screen.queryByLabelText("Invite code")).toBeNull();
    await user.type(screen.getByLabelText("The email the invite went to"), " ada@acme.test ");
    await user.type(screen.getByLabelText("Your name"), "Ada");
    await user.click(screen.getByRole("button", { name: "Join" }));
    await findSignedIn();
    expect(api.acceptInvite).toHaveBeenCalledWith({
      code: "AB12cd",
      email: "ada@acme.test",
      display_name: "Ada",
      device_name: expect.any(String),
    });

    await deliver("vantle://invite/tok_later-1");
    await pressSignOut(user);
    await screen.findByRole("heading", { name: "Join your team" });

    await user.type(screen.getByLabelText("The email the invite went to"), "ada@acme.test");
    await user.type(screen.getByLabelText("Your name"), "Ada");
    await user.click(screen.getByRole("button", { name: "Join" }));
    await findSignedIn();
    expect(vi.mocked(api.acceptInvite).mock.calls[1][0]).toMatchObject({ token: "tok_later-1" });

    // Both invites are spent: the next sign-out opens plain sign-in.
    await pressSignOut(user);
    await screen.findByRole("heading", { name: "Sign in to Vantle" });
  });

  it("a wrong code shows its error, empties the boxes and focuses the first; a 409 offers the workspaces", async () => {
    vi.mocked(api.verify)
      .mockRejectedValueOnce(new ApiError(422, "invalid_code", "That code did not work. Check it and try again."))
      .mockRejectedValueOnce(
        new ChooseWorkspaceError([
          { id: "w1", name: "Acme" },
          { id: "w2", name: "Beta" },
        ]),
      );
    const user = userEvent.setup({ delay: null });
    renderApp();
    await user.type(await screen.findByLabelText("Work email"), "ada@acme.test");
    await user.click(screen.getByRole("button", { name: "Email me a code" }));
    await screen.findByRole("heading", { name: "Check your email" });
    await user.paste("code: 11 22 33");
    expect(await screen.findByRole("alert")).toHaveTextContent("That code did not work. Check it and try again.");
    const first = screen.getByRole("textbox", { name: "Digit 1" });
    await waitFor(() => expect(first).toHaveFocus());
    expect(screen.getAllByRole("textbox").map((b) => (b as HTMLInputElement).value)).toEqual(["", "", "", "", "", ""]);

    await user.paste("654321");
    await screen.findByRole("heading", { name: "Pick a workspace" });
    await user.click(screen.getByRole("button", { name: "Beta" }));
    await findSignedIn();
    const calls = vi.mocked(api.verify).mock.calls.map((c) => c[0]);
    expect(Object.keys(calls[1])).toEqual(["email", "code", "device_name", "platform"]);
    expect(calls[2]).toMatchObject({ code: "654321", workspace_id: "w2" });
    expect(api.verify).toHaveBeenCalledTimes(3);
  });

  it("a record link shows the notice on every sign-in screen and stays set through sign-in", async () => {
    const user = userEvent.setup({ delay: null });
    renderApp();
    await screen.findByRole("heading", { name: "Sign in to Vantle" });
    expect(screen.queryByText(RECORD_NOTICE)).toBeNull();

    await deliver("vantle://meetings/record");
    const notice = await screen.findByRole("status");
    expect(notice).toHaveTextContent(RECORD_NOTICE);
    expect(notice).toHaveClass("notice", "onb-record");
    expect(recordIntent.read()).toBe(true);

    await user.click(screen.getByRole("button", { name: "Create a workspace" }));
    expect(screen.getByText(RECORD_NOTICE)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Sign in" }));
    await user.click(screen.getByRole("button", { name: "I have an invite" }));
    expect(screen.getByText(RECORD_NOTICE)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Sign in instead" }));

    await signInByEmail(user);
    expect(recordIntent.read()).toBe(true);
    await signOut(user);
    expect(screen.getByText(RECORD_NOTICE)).toBeInTheDocument();
  });

  it("other links leave the record intent alone", async () => {
    renderApp();
    await screen.findByRole("heading", { name: "Sign in to Vantle" });
    await deliver("vantle://invite/AB12cd");
    await screen.findByText("Your invite is ready. Use the address it was sent to.");
    await deliver("vantle://meetings/Record");
    expect(recordIntent.read()).toBe(false);
    expect(screen.queryByText(RECORD_NOTICE)).toBeNull();
  });
});
