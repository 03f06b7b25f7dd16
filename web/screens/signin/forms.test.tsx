import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient, ApiError, SERVICE_URL, STAGING_SERVICE_URL } from "../../data/api";
import { AppProvider } from "../../data/app";
import { Onboarding } from "./Onboarding";

let api: ApiClient;
beforeEach(() => {
  api = new ApiClient("http://svc.test", () => null);
  vi.spyOn(api, "requestCode").mockResolvedValue(undefined);
  vi.spyOn(api, "signUp").mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

function renderOnboarding(inviteToken: string | null = null) {
  return render(
    <AppProvider api={api} realtime={null}>
      <Onboarding inviteToken={inviteToken} slackReturn={null} />
    </AppProvider>,
  );
}

describe("server choice", () => {
  it.each([
    // [stored URL, starts open, checked radio index (-1: none)]
    [null, false, 0],
    [SERVICE_URL, false, 0],
    [STAGING_SERVICE_URL, true, 1],
    ["https://elsewhere.example", true, -1],
  ])("with %j stored: open %s, radio %d checked", (stored, open, checked) => {
    if (stored) localStorage.setItem("vek.serverUrl", stored);
    const { container } = renderOnboarding();
    expect(container.querySelector("details.onb-advanced")!.hasAttribute("open")).toBe(open);
    const radios = screen.getAllByRole("radio") as HTMLInputElement[];
    expect(radios.map((r) => r.checked)).toEqual([checked === 0, checked === 1]);
    expect(screen.getByRole("group", { name: "Server" })).toBeInTheDocument();
  });

  it("choosing staging stores it", async () => {
    const user = userEvent.setup({ delay: null });
    renderOnboarding();
    await user.click(screen.getByRole("radio", { name: /^Use staging \(/ }));
    expect(localStorage.getItem("vek.serverUrl")).toBe(STAGING_SERVICE_URL);
  });
});

describe("sign-in form", () => {
  it.each([
    ["ada@example", true],
    ["  ada@example.com ", false],
  ])("%j leaves the button disabled: %s", async (typed, disabled) => {
    const user = userEvent.setup({ delay: null });
    renderOnboarding();
    await user.type(screen.getByLabelText("Work email"), typed);
    expect(screen.getByRole("button", { name: "Email me a code" })).toHaveProperty("disabled", disabled);
  });

  it("sends the trimmed address, shows a failure in place and keeps the address", async () => {
    vi.mocked(api.requestCode).mockRejectedValueOnce(
      new ApiError(404, "unknown_email", "No Vek account uses that email."),
    );
    const user = userEvent.setup({ delay: null });
    renderOnboarding();
    const field = screen.getByLabelText("Work email");
    await user.type(field, " ada@example.com ");
    await user.click(screen.getByRole("button", { name: "Email me a code" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("No Vek account uses that email.");
    // An e-mail field drops surrounding blanks from its value itself.
    expect(field).toHaveValue("ada@example.com");
    await user.click(screen.getByRole("button", { name: "Email me a code" }));
    await screen.findByRole("heading", { name: "Check your email" });
    expect(vi.mocked(api.requestCode).mock.calls).toEqual([["ada@example.com"], ["ada@example.com"]]);
    expect(screen.getByText("ada@example.com").tagName).toBe("STRONG");
  });

  it("resends once per code screen and goes back with the address kept", async () => {
    vi.mocked(api.requestCode).mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("ignored"));
    const user = userEvent.setup({ delay: null });
    renderOnboarding();
    await user.type(screen.getByLabelText("Work email"), "ada@example.com");
    await user.click(screen.getByRole("button", { name: "Email me a code" }));
    await user.click(await screen.findByRole("button", { name: "Send a new code" }));
    const sent = screen.getByRole("button", { name: "Sent another code" });
    expect(sent).toBeDisabled();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(api.requestCode).toHaveBeenCalledTimes(2);
    await user.click(screen.getByRole("button", { name: "Use a different email" }));
    expect(screen.getByLabelText("Work email")).toHaveValue("ada@example.com");
  });
});

describe("sign-up and join forms", () => {
  it("sign-up needs both names and resends with the same three values", async () => {
    const user = userEvent.setup({ delay: null });
    renderOnboarding();
    await user.click(screen.getByRole("button", { name: "Create a workspace" }));
    const submit = screen.getByRole("button", { name: "Email me a code" });
    await user.type(screen.getByLabelText("Work email"), "nia@acme.example");
    await user.type(screen.getByLabelText("Your name"), "  ");
    await user.type(screen.getByLabelText("Workspace name"), "Acme");
    expect(submit).toBeDisabled();
    await user.type(screen.getByLabelText("Your name"), "Nia ");
    await user.click(submit);
    await user.click(await screen.findByRole("button", { name: "Send a new code" }));
    const body = { email: "nia@acme.example", display_name: "Nia", workspace_name: "Acme" };
    expect(vi.mocked(api.signUp).mock.calls).toEqual([[body], [body]]);
    await user.click(screen.getByRole("button", { name: "Use a different email" }));
    expect(screen.getByLabelText("Workspace name")).toHaveValue("Acme");
  });

  it.each([
    [null, "Paste the invite code or link from your email.", true],
    ["tok_1", "Your invite is ready. Use the address it was sent to.", false],
  ])("opened with token %j: lede and invite field", async (token, lede, field) => {
    renderOnboarding(token);
    if (!token) await userEvent.setup({ delay: null }).click(screen.getByRole("button", { name: "I have an invite" }));
    expect(screen.getByRole("heading", { name: "Join your team" })).toBeInTheDocument();
    expect(screen.getByText(lede)).toBeInTheDocument();
    expect(screen.queryByLabelText("Invite code") !== null).toBe(field);
    const focused = field ? "Invite code" : "The email the invite went to";
    await waitFor(() => expect(screen.getByLabelText(focused)).toHaveFocus());
  });
});
