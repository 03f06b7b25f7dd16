import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openInBrowser } from "../../desktop/bridge";
import { held, message, renderCards } from "./testKit";

vi.mock("../../desktop/bridge", async (original) => ({
  ...(await original<typeof import("../../desktop/bridge")>()),
  openInBrowser: vi.fn(async () => {}),
}));

afterEach(() => {
  vi.mocked(openInBrowser).mockClear();
});

describe("MemoryListCard", () => {
  it.each([
    [
      { has_more: true, private_count: 1 },
      ["There is more. Ask me for the rest.", "You also have 1 private memory. Ask me in your DM to see them."],
    ],
    [{ private_count: 3 }, ["You also have 3 private memories. Ask me in your DM to see them."]],
    [{ private_count: 0 }, []],
    [{}, []],
  ])("%j gives the hints %j", (extra, hints) => {
    const memories = [
      { id: "m1", scope: "workspace", content: "Reviews on Thursdays." },
      { id: "m2", scope: "you", content: "Bullet points." },
    ];
    const { row } = renderCards([message(1, "memory_list", { memories, ...extra }, { body: "not shown" })]);
    expect([...row(1).querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "workspace Reviews on Thursdays.",
      "you Bullet points.",
    ]);
    expect([...row(1).querySelectorAll(".card-hint")].map((p) => p.textContent)).toEqual(hints);
    expect(row(1).textContent).not.toContain("not shown");
  });
});

describe("NoticeLine", () => {
  it("announces warnings only", () => {
    const { row } = renderCards([message(1, "notice", { tone: "warning" }), message(2, "notice", null)]);
    expect(row(1).firstElementChild?.getAttribute("role")).toBe("status");
    expect(row(2).firstElementChild?.hasAttribute("role")).toBe(false);
  });
});

describe("PageCard", () => {
  const page = { status: "published", family: "weekly metrics", title: "Weekly metrics" };

  it("opens the page in the browser, showing Opening... while it asks, and takes no second press meanwhile", async () => {
    const answer = held();
    const { sent } = renderCards([message(1, "page", page, { body: "not shown" })], () => answer.promise);
    const button = screen.getByRole("button", { name: /Weekly metrics/ });
    expect(button.textContent).toContain("Page · opens in your browser");
    fireEvent.click(button);
    expect(button.textContent).toContain("Opening...");
    // Unavailable and busy, as a busy button is, but not turned off: it keeps the focus.
    expect(button).toHaveAttribute("aria-disabled", "true");
    expect(button).toHaveAttribute("aria-busy", "true");
    expect(button).toBeEnabled();
    fireEvent.click(button);
    await act(async () => answer.release({ status: 200, body: { url: "https://pages.example/w" } }));
    expect(sent.map((r) => `${r.method} ${r.path}`)).toEqual(["POST pages/weekly%20metrics/open"]);
    expect(openInBrowser).toHaveBeenCalledWith("https://pages.example/w");
    expect(button).not.toHaveAttribute("aria-disabled");
    expect(screen.queryByText("not shown")).toBeNull();
  });

  it.each([
    [{ status: 404, body: { error: "not_found", message: "That page is gone." } }, "That page is gone."],
    [{ status: 200, body: {} }, "That did not go through. Try again."],
  ])("shows the failure of %j and can be pressed again", async (failure, text) => {
    renderCards([message(1, "page", page)], () => failure);
    const button = screen.getByRole("button", { name: /Weekly metrics/ });
    fireEvent.click(button);
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    await waitFor(() => expect(button).toBeEnabled());
    expect(openInBrowser).not.toHaveBeenCalled();
  });
});
