import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openInBrowser } from "../../desktop/bridge";
import { held, message, renderCards, type Answer } from "./testKit";

vi.mock("../../desktop/bridge", async (original) => ({
  ...(await original<typeof import("../../desktop/bridge")>()),
  openInBrowser: vi.fn(async () => {}),
}));

afterEach(() => {
  vi.mocked(openInBrowser).mockReset();
});

const button = (name: string) => screen.getByRole("button", { name });
const names = () => screen.queryAllByRole("button").map((b) => b.textContent);
const statusLine = (row: HTMLElement) => row.querySelector(".card-status");

describe("ApprovalCard", () => {
  const approval = (extra = {}) => ({
    pending_action_id: "pa-1",
    status: "pending",
    headline: "Send **Launch recap** by e-mail",
    recipients: "team@northwind.example",
    args_summary: "Subject: Launch recap\nTo: team@northwind.example",
    provenance: "Asked by Ada Park",
    always_allow_warning: "Vek will send e-mail to this list without asking again.",
    ...extra,
  });

  it("shows what it asks, offers the three decisions, and is labelled", () => {
    const { row } = renderCards([message(1, "approval", approval())]);
    expect(screen.getByRole("region", { name: "Approval request" })).toHaveClass("card", "approval", "is-pending");
    expect(row(1).querySelector(".md strong")?.textContent).toBe("Launch recap");
    expect(row(1).querySelector(".approval-args")?.textContent).toBe(
      "Subject: Launch recap\nTo: team@northwind.example",
    );
    expect(names()).toEqual(["Approve", "Always allow", "Deny"]);
  });

  it.each([
    [{}, ["Approve", "Always allow", "Deny"]],
    [{ can_decide: false }, []],
    [{ pending_action_id: null }, []],
  ])("with %j offers %j", (extra, offered) => {
    const { row } = renderCards([message(1, "approval", approval(extra))]);
    expect(names()).toEqual(offered);
    expect(statusLine(row(1))?.textContent ?? "").toBe(
      "can_decide" in extra ? "Waiting for the person who asked." : "",
    );
  });

  it.each([
    ["approved", "", "Approved", "status-approved"],
    ["approved_always", "Ben Ortiz", "Always allowed by Ben Ortiz", "status-approved_always"],
    ["denied", "Ben Ortiz", "Denied by Ben Ortiz", "status-denied"],
    ["expired", "", "Expired", "status-expired"],
    ["withdrawn", "", "Decided", "status-withdrawn"],
  ])("status %s decided by %j reads %j", (status, decidedBy, text, cls) => {
    const { row } = renderCards([message(1, "approval", approval({ status, decided_by: decidedBy }))]);
    expect(statusLine(row(1))?.textContent).toBe(text);
    expect(statusLine(row(1))).toHaveClass(cls);
    expect(row(1).querySelector("section")).toHaveClass("is-decided");
    expect(names()).toEqual([]);
  });

  it("shows the body when the headline is empty", () => {
    const { row } = renderCards([message(1, "approval", approval({ headline: "" }), { body: "The *body*." })]);
    expect(row(1).querySelector(".md")?.textContent).toBe("The body.");
  });

  it("denies: busy and blocking the others, then the decision with the user's name before any update", async () => {
    const answer = held();
    const { row, sent, cached } = renderCards([message(1, "approval", approval())], () => answer.promise);
    fireEvent.click(button("Deny"));
    expect(button("Deny")).toHaveAttribute("aria-busy", "true");
    expect(button("Approve")).toBeDisabled();
    expect(button("Always allow")).toBeDisabled();
    await act(async () => answer.release({ status: 204 }));
    expect(sent.map((r) => [r.path, r.body])).toEqual([["approvals/pa-1/decision", { decision: "deny" }]]);
    // The cache tells the card of its patch on a later tick.
    await waitFor(() => expect(statusLine(row(1))?.textContent).toBe("Denied by Ada Park"));
    expect(cached(1)?.payload).toMatchObject({ status: "denied", decided_by: "Ada Park" });
  });

  it("asks about always allowing first, and sends nothing until the warning's button", async () => {
    const { row, sent } = renderCards([message(1, "approval", approval())]);
    fireEvent.click(button("Always allow"));
    expect(screen.getByRole("note").textContent).toContain("without asking again");
    expect(names()).toEqual(["Always allow", "Cancel"]);
    fireEvent.click(button("Cancel"));
    expect(names()).toEqual(["Approve", "Always allow", "Deny"]);
    fireEvent.click(button("Always allow"));
    expect(sent).toEqual([]);
    fireEvent.click(button("Always allow"));
    await waitFor(() => expect(statusLine(row(1))?.textContent).toBe("Always allowed by Ada Park"));
    expect(sent.map((r) => r.body)).toEqual([{ decision: "approve_always" }]);
  });

  it("always allows at once when there is no warning", async () => {
    const { row, sent } = renderCards([message(1, "approval", approval({ always_allow_warning: "" }))]);
    fireEvent.click(button("Always allow"));
    await waitFor(() => expect(statusLine(row(1))?.textContent).toBe("Always allowed by Ada Park"));
    expect(sent.map((r) => r.body)).toEqual([{ decision: "approve_always" }]);
  });

  it("keeps the request open after a failure, with the service's text, and decides on a second try", async () => {
    const answers: Answer[] = [
      { status: 409, body: { error: "conflict", message: "Vek changed the plan." } },
      { status: 204 },
    ];
    const { row } = renderCards([message(1, "approval", approval())], () => answers.shift()!);
    fireEvent.click(button("Approve"));
    expect((await screen.findByRole("alert")).textContent).toBe("Vek changed the plan.");
    await waitFor(() => expect(button("Approve")).toBeEnabled());
    fireEvent.click(button("Approve"));
    await waitFor(() => expect(statusLine(row(1))?.textContent).toBe("Approved by Ada Park"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("takes a later update of the service over its own patch, whatever it brings", async () => {
    const { row, serviceUpdate } = renderCards([message(1, "approval", approval())]);
    fireEvent.click(button("Approve"));
    await waitFor(() => expect(statusLine(row(1))?.textContent).toBe("Approved by Ada Park"));
    act(() => serviceUpdate(message(1, "approval", approval({ status: "expired" }))));
    await waitFor(() => expect(statusLine(row(1))?.textContent).toBe("Expired"));
  });

  it("keeps an update of the service that came in while its request ran", async () => {
    const answer = held();
    const { cached, serviceUpdate } = renderCards([message(1, "approval", approval())], () => answer.promise);
    fireEvent.click(button("Approve"));
    act(() => serviceUpdate(message(1, "approval", approval({ provenance: "Asked by Ben" }), { body: "Edited." })));
    await act(async () => answer.release({ status: 204 }));
    await waitFor(() => expect(cached(1)?.payload).toMatchObject({ status: "approved", provenance: "Asked by Ben" }));
    expect(cached(1)?.body).toBe("Edited.");
  });
});

describe("ConnectionCard", () => {
  const connection = (status: string) => ({ status, connector_id: "google drive", connector_name: "Google Drive" });
  const listed = (connected: boolean) => ({
    status: 200,
    body: [
      { id: "c1", connector_id: "google drive", name: "Google Drive", description: "", connected, connected_at: null },
    ],
  });

  it("links in the browser, then fetches the connections list again", async () => {
    vi.mocked(openInBrowser).mockResolvedValue();
    const { sent } = renderCards(
      [message(1, "connection", connection("requested"), { body: "Connect *Drive*." })],
      (m, path) =>
        path === "connections" ? listed(false) : { status: 200, body: { url: "https://accounts.example/link" } },
    );
    expect(screen.getByRole("region", { name: "Connect Google Drive" }).querySelector("p")?.textContent).toBe(
      "Connect *Drive*.",
    );
    expect(screen.getByText("Opens in your browser. Come back here when you are done.")).toBeInTheDocument();
    await waitFor(() => expect(sent.map((r) => r.path)).toEqual(["connections"]));
    fireEvent.click(button("Connect Google Drive"));
    await waitFor(() =>
      expect(sent.map((r) => r.path)).toEqual(["connections", "connections/google%20drive/link", "connections"]),
    );
    expect(openInBrowser).toHaveBeenCalledWith("https://accounts.example/link");
  });

  it("shows the error and leaves the list alone when the browser cannot be opened", async () => {
    vi.mocked(openInBrowser).mockRejectedValue(new Error("no browser"));
    const { sent } = renderCards([message(1, "connection", connection("requested"))], (m, path) =>
      path === "connections" ? listed(false) : { status: 200, body: { url: "https://accounts.example/link" } },
    );
    await waitFor(() => expect(sent).toHaveLength(1));
    fireEvent.click(button("Connect Google Drive"));
    expect((await screen.findByRole("alert")).textContent).toBe("That did not go through. Try again.");
    expect(screen.queryByText(/Opens in your browser/)).toBeNull();
    expect(sent.map((r) => r.path)).toEqual(["connections", "connections/google%20drive/link"]);
  });

  it("turns connected when the window comes back after the list went stale, and not sooner", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let connected = false;
    const { row, sent } = renderCards([message(1, "connection", connection("requested"))], () => listed(connected));
    await waitFor(() => expect(sent).toHaveLength(1));
    connected = true;
    const focus = () => act(() => void window.dispatchEvent(new Event("focus")));
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    focus();
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(sent).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(21_000));
    focus();
    await waitFor(() => expect(statusLine(row(1))?.textContent).toBe("Google Drive connected"));
    expect(sent).toHaveLength(2);
  });

  it.each([
    ["connected", "Google Drive connected", false],
    ["declined", "Not connected", true],
  ])("status %s reads %j, hint shown: %s", (status, text, hint) => {
    const { row, sent } = renderCards([message(1, "connection", connection(status))]);
    expect(statusLine(row(1))?.textContent).toBe(text);
    expect(names()).toEqual([]);
    expect(screen.queryByText(/Opens in your browser/) !== null).toBe(hint);
    expect(sent).toEqual([]);
  });
});

describe("DelegationCard", () => {
  const grant = (status: string, extra = {}) => ({
    grant_id: 9,
    status,
    toolkit: "GitHub",
    intent: "open an issue",
    ...extra,
  });

  it("allows: busy, both buttons blocked, then Allowed by the user", async () => {
    const answer = held();
    const { row, sent } = renderCards([message(1, "delegation", grant("pending"))], () => answer.promise);
    expect(screen.getByRole("region", { name: "Access request" }).querySelector(".intent")?.textContent).toBe(
      "open an issue",
    );
    fireEvent.click(button("Allow"));
    expect(button("Deny")).toBeDisabled();
    await act(async () => answer.release({ status: 204 }));
    expect(sent.map((r) => [r.path, r.body])).toEqual([["delegations/9/decision", { decision: "allow" }]]);
    await waitFor(() => expect(statusLine(row(1))?.textContent).toBe("Allowed by Ada Park"));
    expect(statusLine(row(1))).toHaveClass("status-approved");
  });

  it.each([
    ["allowed", "Ben", "Allowed by Ben", "status-approved"],
    ["denied", "", "Denied", "status-denied"],
    ["expired", "", "Denied", "status-denied"],
  ])("status %s reads %j", (status, decidedBy, text, cls) => {
    const { row } = renderCards([message(1, "delegation", grant(status, { decided_by: decidedBy }))]);
    expect(statusLine(row(1))?.textContent).toBe(text);
    expect(statusLine(row(1))).toHaveClass(cls);
  });
});

describe("MemoryReceipt", () => {
  const memory = (extra = {}) => ({ memory_id: "mem-1", previous_content: "Tuesdays.", ...extra });

  it.each([
    [{ pending_contradiction: true }, ["Keep what I told you", "Use the new version"], true],
    [{ pending_contradiction: true, previous_content: "" }, [], false],
    [{ pending_contradiction: true, memory_id: null }, [], true],
    [{ superseded: true }, ["Restore"], false],
    [{ superseded: true, memory_id: null }, [], false],
    [{ superseded: true, resolution: "kept" }, [], false],
  ])("%j offers %j, asking: %s", (extra, offered, asking) => {
    const { row } = renderCards([message(1, "memory_receipt", memory(extra))]);
    expect(names()).toEqual(offered);
    expect(row(1).firstElementChild?.classList.contains("memory-ask")).toBe(asking);
  });

  it.each([
    ["Keep what I told you", "memories/mem-1/contradiction", { keep: true }, "Kept what you told me."],
    ["Use the new version", "memories/mem-1/contradiction", { keep: false }, "Using the new version."],
  ])("%s settles the question", async (label, path, body, text) => {
    const { row, sent, cached } = renderCards([message(1, "memory_receipt", memory({ pending_contradiction: true }))]);
    fireEvent.click(button(label));
    await waitFor(() => expect(statusLine(row(1))?.textContent).toBe(text));
    expect(sent.map((r) => [r.path, r.body])).toEqual([[path, body]]);
    expect(cached(1)?.payload).toMatchObject({ pending_contradiction: false });
    expect(names()).toEqual([]);
  });

  it("restores the earlier version", async () => {
    const { row, sent } = renderCards([message(1, "memory_receipt", memory({ superseded: true }))]);
    fireEvent.click(button("Restore"));
    await waitFor(() => expect(statusLine(row(1))?.textContent).toBe("Restored the earlier version."));
    expect(sent.map((r) => r.path)).toEqual(["memories/mem-1/restore"]);
  });

  it("shows no text for a resolution it does not know", () => {
    const { row } = renderCards([message(1, "memory_receipt", memory({ resolution: "merged" }))]);
    expect(statusLine(row(1))).toBeNull();
  });
});
