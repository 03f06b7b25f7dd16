import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import * as fixtures from "./fixtures";
import { TeamPage } from "./TeamPage";
import { ADMIN, done, failure, held, MEMBER, ok, renderPage } from "./testKit";

const answers = () => ({ "GET members": ok(fixtures.members), "GET invites": ok(fixtures.invites) });
const rowOf = (text: string) => screen.getByText(text).closest("li") as HTMLElement;
const inviteRows = () => [...document.querySelectorAll(".row-icon")].map((i) => i.closest("li") as HTMLElement);

describe("Team page", () => {
  it("lists members with their roles and marks the viewer's own row", async () => {
    renderPage(<TeamPage />, answers());
    await screen.findByText("Ben Ortiz");
    const ada = rowOf("Ada Park");
    expect(ada.querySelector(".row-title")?.textContent).toBe("Ada Park (you)");
    expect(ada.querySelector(".row-sub")?.textContent).toMatch(/^Joined Jan 5$/);
    expect(ada.querySelector(".role-tag")).toHaveClass("role-admin");
    expect(ada.querySelector(".role-tag")?.textContent).toBe("Admin");
    expect(rowOf("Ben Ortiz").querySelector(".role-tag.role-member")?.textContent).toBe("Member");
    expect(ada.querySelector(".avatar-person")?.textContent).toBe("AP");
  });

  it.each([
    ["an admin", ADMIN, ["Remove Ben Ortiz", "Remove Chloe Reyes"], ["inv-1", "inv-2"]],
    ["a member", MEMBER, [], ["inv-2"]],
  ])("%s sees Remove on %j and Revoke on %j", async (_label, user, removes, revokes) => {
    renderPage(<TeamPage />, answers(), user);
    await screen.findByText("Ben Ortiz");
    await waitFor(() => expect(inviteRows()).toHaveLength(4));
    expect(screen.queryAllByRole("button", { name: /^Remove / }).map((b) => b.getAttribute("aria-label"))).toEqual(
      removes,
    );
    const revocable = inviteRows()
      .map((row, i) => (within(row).queryByRole("button", { name: "Revoke" }) ? fixtures.invites[i].id : null))
      .filter(Boolean);
    expect(revocable).toEqual(revokes);
  });

  it("labels each invite by its status", async () => {
    renderPage(<TeamPage />, {
      ...answers(),
      "GET invites": ok([
        ...fixtures.invites,
        { ...fixtures.invites[0], id: "inv-5", status: "revoked" },
        { ...fixtures.invites[0], id: "inv-6", status: "bounced" },
      ]),
    });
    await waitFor(() => expect(inviteRows()).toHaveLength(6));
    expect(
      inviteRows().map((r) => [r.querySelector(".role-tag")?.className, r.querySelector(".role-tag")?.textContent]),
    ).toEqual([
      ["role-tag status-pending", "Pending"],
      ["role-tag status-pending", "Pending"],
      ["role-tag status-expired", "Expired"],
      ["role-tag status-accepted", "Joined"],
      ["role-tag status-revoked", "Revoked"],
      ["role-tag status-bounced", ""],
    ]);
    expect(inviteRows()[1].querySelector(".row-sub")?.textContent).toBe("Invited by Ben Ortiz");
  });

  it("revokes an invite, busy only on its own row, and shows the refetched list", async () => {
    const answer = held();
    const { answers: live, requested } = renderPage(<TeamPage />, {
      ...answers(),
      "DELETE invites/inv-1": answer.promise,
    });
    await waitFor(() => expect(inviteRows()).toHaveLength(4));
    fireEvent.click(within(inviteRows()[0]).getByRole("button", { name: "Revoke" }));
    await waitFor(() => expect(requested("DELETE", "invites/inv-1")).toBe(1));
    expect(within(inviteRows()[0]).getByRole("button", { name: "Revoke" })).toHaveAttribute("aria-busy", "true");
    expect(within(inviteRows()[1]).getByRole("button", { name: "Revoke" })).not.toHaveAttribute("aria-busy");
    live["GET invites"] = ok([{ ...fixtures.invites[0], status: "revoked" }, ...fixtures.invites.slice(1)]);
    answer.release(done);
    await waitFor(() => expect(inviteRows()[0].querySelector(".role-tag")?.textContent).toBe("Revoked"));
    expect(within(inviteRows()[0]).queryByRole("button", { name: "Revoke" })).toBeNull();
  });

  it("says so when a revoke fails, and refetches so the invite shows its real state", async () => {
    const { answers: live, requested } = renderPage(<TeamPage />, {
      ...answers(),
      "DELETE invites/inv-1": failure(404),
    });
    await waitFor(() => expect(inviteRows()).toHaveLength(4));
    live["GET invites"] = ok([{ ...fixtures.invites[0], status: "accepted" }, ...fixtures.invites.slice(1)]);
    fireEvent.click(within(inviteRows()[0]).getByRole("button", { name: "Revoke" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("That could not be found. It may have been removed.");
    await waitFor(() => expect(requested("GET", "invites")).toBe(2));
    await waitFor(() => expect(inviteRows()[0].querySelector(".role-tag")?.textContent).toBe("Joined"));
  });
});
