import { fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { TeamPage } from "./TeamPage";
import { failure, held, ok, renderPage } from "./testKit";

const HELP =
  "They get an email with a code and a link to download Vantle. We keep no copy of the address, not even part of it.";

const input = () => screen.getByLabelText("Invite people by email") as HTMLInputElement;
const chips = () => [...document.querySelectorAll(".token")].map((t) => t.firstChild?.textContent);
const invalidChips = () => [...document.querySelectorAll(".token.is-invalid")].map((t) => t.firstChild?.textContent);
const help = () => document.getElementById("invite-help") as HTMLElement;
const sendButton = () => screen.getByRole("button", { name: /^Send/ });
const type = (text: string) => fireEvent.change(input(), { target: { value: text } });
const key = (k: string) => fireEvent.keyDown(input(), { key: k });
const paste = (text: string) =>
  fireEvent.paste(input(), { clipboardData: { getData: () => text } as unknown as DataTransfer });

// On the Team page, so the refetch of the invite list after a send shows.
function renderCard(answers = {}) {
  return renderPage(<TeamPage />, { "GET invites": ok([]), "GET members": ok([]), ...answers });
}

describe("InviteCard: gathering addresses", () => {
  it.each(["Enter", ",", " ", ";", "Tab"])("the key %j makes the typed text a chip", (k) => {
    renderCard();
    type("Ada@Example.com");
    key(k);
    expect(chips()).toEqual(["ada@example.com"]);
    expect(input().value).toBe("");
  });

  it("keeps a key's usual action while the input is blank, and Backspace on it removes the last chip", () => {
    renderCard();
    type("a@x.io b@x.io");
    key("Enter");
    type("  ");
    const tab = fireEvent.keyDown(input(), { key: "Tab" });
    expect(tab).toBe(true); // not prevented
    type("");
    key("Backspace");
    expect(chips()).toEqual(["a@x.io"]);
  });

  it("adds nothing for an address that is already a chip", () => {
    renderCard();
    type("a@x.io");
    key("Enter");
    type("a@x.io");
    key(" ");
    expect(chips()).toEqual(["a@x.io"]);
  });

  it("turns a pasted list into one lower-cased chip per address, dropping the typed text", () => {
    renderCard();
    type("typed");
    paste("Ada Park <ADA@x.io>; Ben Ortiz <ben@x.io>; ben@x.io");
    expect(chips()).toEqual(["ada@x.io", "ben@x.io", "ben@x.io"]);
    expect(input().value).toBe("");
  });

  it("commits on losing focus, and a chip's button removes every chip of that address", () => {
    renderCard();
    paste("a@x.io, b@x.io, a@x.io");
    type("c@x.io");
    fireEvent.blur(input());
    expect(chips()).toEqual(["a@x.io", "b@x.io", "a@x.io", "c@x.io"]);
    fireEvent.click(screen.getAllByRole("button", { name: "Remove a@x.io" })[0]);
    expect(chips()).toEqual(["b@x.io", "c@x.io"]);
  });

  it("marks an invalid address, names it and blocks sending until it is removed", () => {
    renderCard();
    paste("good@x.io, not-an-address");
    expect(invalidChips()).toEqual(["not-an-address"]);
    expect(help()).toHaveTextContent("not-an-address does not look like an email address.");
    expect(help()).toHaveClass("field-error");
    expect(help()).toHaveAttribute("role", "alert");
    expect(input()).toHaveAttribute("aria-invalid", "true");
    expect(document.querySelector(".token-field")).toHaveClass("has-error");
    expect(sendButton()).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "Remove not-an-address" }));
    expect(help()).toHaveTextContent(HELP);
    expect(help()).toHaveClass("field-help");
    expect(sendButton()).toBeEnabled();
  });

  it.each([
    [0, "Send invite", false],
    [1, "Send invite", true],
    [2, "Send 2 invites", true],
    [21, "Send 21 invites", false],
  ])("with %i candidates the button reads %j (enabled: %s)", (n, label, enabled) => {
    renderCard();
    if (n > 0) type(Array.from({ length: n }, (_, i) => `p${i}@x.io`).join(", "));
    expect(sendButton()).toHaveTextContent(label);
    expect(sendButton().hasAttribute("disabled")).toBe(!enabled);
    if (n > 20) expect(help()).toHaveTextContent("Up to 20 addresses at a time. Send these, then the rest.");
  });

  it("shows two sample addresses only while there are no chips", () => {
    renderCard();
    expect(input().placeholder).toMatch(/^\S+@\S+, \S+@\S+$/);
    paste("a@x.io, b@x.io");
    expect(input().placeholder).toBe("");
  });
});

describe("InviteCard: sending", () => {
  it("sends the chips and the typed text, reports each address, keeps what did not go out and refetches", async () => {
    const answer = held();
    const { sent, requested } = renderCard({ "POST invites": answer.promise });
    await waitFor(() => expect(requested("GET", "invites")).toBe(1));
    paste("a@x.io, b@x.io, a@x.io, c@x.io, d@x.io");
    type("e@x.io");
    const regionBefore = input().form?.querySelector('[aria-live="polite"]');
    expect(regionBefore).toBeEmptyDOMElement();
    fireEvent.submit(input().form as HTMLFormElement);
    await waitFor(() => expect(requested("POST", "invites")).toBe(1));
    expect(sendButton()).toHaveAttribute("aria-busy", "true");
    expect(sent.find((r) => r.method === "POST")?.body).toEqual({
      emails: ["a@x.io", "b@x.io", "a@x.io", "c@x.io", "d@x.io", "e@x.io"],
    });
    answer.release(
      ok({
        results: [
          { index: 0, status: "sent", error: null },
          { index: 1, status: "not_sent", error: "smtp" },
          { index: 3, status: "already_invited", error: null },
          { index: 4, status: "already_member", error: null },
          { index: 5, status: "sent", error: null },
        ],
      }),
    );
    const list = await screen.findByRole("list", { name: "What happened to each invite" });
    // Said in a region that stood on the page, empty, before the answer came.
    expect(list.parentElement).toBe(regionBefore);
    const items = [...list.querySelectorAll(".outcome")];
    expect(items.map((i) => [i.className, i.textContent])).toEqual([
      ["outcome outcome-sent", "a@x.ioInvite sent"],
      ["outcome outcome-not_sent", "b@x.ioThe email did not go out. It is still in the box, so try again in a minute."],
      ["outcome outcome-duplicate", "a@x.ioListed twice, sent once"],
      ["outcome outcome-already_invited", "c@x.ioAlready invited. The earlier invite still works."],
      ["outcome outcome-already_member", "d@x.ioAlready on the team"],
      ["outcome outcome-sent", "e@x.ioInvite sent"],
    ]);
    expect(chips()).toEqual(["b@x.io"]);
    expect(input().value).toBe("");
    await waitFor(() => expect(requested("GET", "invites")).toBe(2));

    type("f");
    expect(screen.queryByRole("list", { name: "What happened to each invite" })).toBeNull();
  });

  it("keeps the chips and the input after a failure and words the service's complaint", async () => {
    const { requested } = renderCard({
      "POST invites": failure(422, { error: "invalid_email", invalid_indexes: [0, 2] }),
    });
    await waitFor(() => expect(requested("GET", "invites")).toBe(1));
    paste("a@x.io, b@x.io");
    type("c@x.io");
    fireEvent.submit(input().form as HTMLFormElement);
    await waitFor(() => expect(help()).toHaveTextContent("These do not look like email addresses: a@x.io, c@x.io."));
    expect(help()).toHaveClass("field-error");
    expect(chips()).toEqual(["a@x.io", "b@x.io"]);
    expect(input().value).toBe("c@x.io");
    expect(requested("GET", "invites")).toBe(1);
  });

  it("reads the invite limit in its own words", async () => {
    renderCard({ "POST invites": failure(429, { error: "invite_limit_reached", message: "limit" }) });
    paste("a@x.io, b@x.io");
    fireEvent.submit(input().form as HTMLFormElement);
    await waitFor(() => expect(help()).toHaveTextContent(/^Your workspace has sent all the invites it can for now/));
  });

  it("sends nothing while sending is not allowed", async () => {
    const { sent } = renderCard();
    fireEvent.submit(input().form as HTMLFormElement);
    paste("bad, a@x.io");
    fireEvent.submit(input().form as HTMLFormElement);
    await new Promise((r) => setTimeout(r, 10));
    expect(sent.filter((r) => r.method === "POST")).toEqual([]);
  });
});
