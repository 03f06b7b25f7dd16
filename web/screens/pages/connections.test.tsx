import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openInBrowser } from "../../desktop/bridge";
import { ConnectionsPage } from "./ConnectionsPage";
import * as fixtures from "./fixtures";
import { failure, ok, renderPage } from "./testKit";

vi.mock("../../desktop/bridge", async (original) => ({
  ...(await original<typeof import("../../desktop/bridge")>()),
  openInBrowser: vi.fn(async () => {}),
}));

const poll = vi.hoisted(() => ({ finish: (_connected: boolean) => {}, calls: 0 }));
vi.mock("./connectPoll", async (original) => ({
  ...(await original<typeof import("./connectPoll")>()),
  waitUntilConnected: vi.fn(() => {
    poll.calls += 1;
    return new Promise<boolean>((resolve) => (poll.finish = resolve));
  }),
}));

afterEach(() => {
  vi.mocked(openInBrowser).mockReset();
  poll.calls = 0;
});

const github = () => screen.getByText("GitHub").closest("li") as HTMLElement;
const connectButton = () => within(github()).getByRole("button", { name: /^Connect/ });

describe("connecting an app", () => {
  it("opens the service's page in the browser and waits there until the poll ends", async () => {
    const { sent } = renderPage(<ConnectionsPage />, {
      "GET connections": ok(fixtures.connections),
      "POST connections/github/link": ok({ url: "https://svc.test/connect/github" }),
    });
    await screen.findByText("GitHub");
    fireEvent.click(connectButton());
    await waitFor(() =>
      expect(github().querySelector(".row-sub")?.textContent).toBe("Finish connecting in your browser"),
    );
    expect(openInBrowser).toHaveBeenCalledWith("https://svc.test/connect/github");
    expect(connectButton()).toHaveAttribute("aria-busy", "true");
    fireEvent.click(connectButton());
    expect(sent.filter((r) => r.method === "POST")).toHaveLength(1);
    expect(poll.calls).toBe(1);

    poll.finish(false);
    await waitFor(() =>
      expect(github().querySelector(".row-sub")?.textContent).toBe("Issues, pull requests and code search."),
    );
    expect(connectButton()).not.toHaveAttribute("aria-busy");
  });

  it.each([
    [
      "the service refuses",
      failure(403, { error: "admin_only", message: "Only admins can connect apps here." }),
      null,
      "Only admins can connect apps here.",
    ],
    [
      "the browser does not open",
      ok({ url: "https://svc.test/connect/github" }),
      new Error("no handler"),
      "That did not work. Try again.",
    ],
    [
      "the link is not one the browser opens",
      ok({ url: "javascript:alert(1)" }),
      null,
      "That did not work. Try again.",
    ],
    ["the answer has no link", ok({}), null, "That did not work. Try again."],
  ])("shows the error and does not wait when %s", async (_label, answer, openerError, text) => {
    if (openerError) vi.mocked(openInBrowser).mockRejectedValueOnce(openerError);
    renderPage(<ConnectionsPage />, {
      "GET connections": ok(fixtures.connections),
      "POST connections/github/link": answer,
    });
    await screen.findByText("GitHub");
    fireEvent.click(connectButton());
    await waitFor(() => expect(github().querySelector(".field-error")?.textContent).toBe(text));
    expect(github().querySelector(".row-sub")?.textContent).toBe("Issues, pull requests and code search.");
    expect(poll.calls).toBe(0);
    if (!openerError) expect(openInBrowser).not.toHaveBeenCalled();
  });
});
