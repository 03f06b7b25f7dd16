import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { currentNav, navigate, resetNav } from "../../data/router";
import { LoadingSkeleton } from "../conversation/LoadingSkeleton";
import { PageFrame } from "./PageFrame";

afterEach(() => {
  cleanup();
  resetNav();
  vi.restoreAllMocks();
});

describe("PageFrame", () => {
  it("labels its section by the header's title and puts the content in a scrolling body", () => {
    render(
      <PageFrame id="team-title" title="Team" sub="Everyone here can talk to Vek.">
        <p>Inside</p>
      </PageFrame>,
    );
    const section = screen.getByRole("region", { name: "Team" });
    expect(section).toHaveClass("pane", "pane-page");
    const header = section.querySelector("header") as HTMLElement;
    expect(header).toHaveClass("pane-head", "page-head");
    expect(header).toHaveAttribute("data-drag-region");
    expect(screen.getByRole("heading", { level: 1, name: "Team" })).toHaveAttribute("id", "team-title");
    expect(header.querySelector(".pane-sub.page-sub")?.textContent).toBe("Everyone here can talk to Vek.");
    expect(screen.getByText("Inside").parentElement).toHaveClass("page-body");
  });

  // The page's body is as the conversation's log: a Tab stop only while it scrolls with nothing to Tab to.
  it.each([
    ["text only, scrolling", <p key="p">Credits used</p>, true, 0],
    ["text only, not scrolling", <p key="p">Credits used</p>, false, -1],
    ["a control", <button key="b">Invite</button>, true, -1],
    [
      "a hidden control",
      <button key="b" style={{ display: "none" }}>
        Invite
      </button>,
      true,
      0,
    ],
  ])(
    "its body holding %s is named by the title, and a Tab stop as that rule says",
    (_name, child, scrolls, tabIndex) => {
      vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(scrolls ? 900 : 200);
      vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(300);
      render(
        <PageFrame id="usage-title" title="Usage">
          {child}
        </PageFrame>,
      );
      const body = screen.getByRole("group", { name: "Usage" });
      expect(body).toHaveClass("page-body");
      expect(body.tabIndex).toBe(tabIndex);
    },
  );

  it("has no subtitle line when none is given", () => {
    render(<PageFrame id="usage-title" title="Usage" />);
    expect(document.querySelector(".page-sub")).toBeNull();
  });

  it("goes back to home when there is no page to go back to", () => {
    navigate({ view: { name: "team" } }, { replace: true });
    render(<PageFrame id="team-title" title="Team" />);
    const back = screen.getByRole("button", { name: "Back" });
    expect(back).toHaveClass("icon-btn", "mobile-only");
    fireEvent.click(back);
    expect(currentNav().view).toEqual({ name: "home" });
  });
});

describe("LoadingSkeleton", () => {
  it("draws four rows whose bars narrow as they go down", () => {
    const { container } = render(<LoadingSkeleton />);
    const rows = [...container.querySelectorAll(".skeleton > .skeleton-row")];
    expect(rows).toHaveLength(4);
    const widths = rows.map((row) =>
      [...row.querySelectorAll<HTMLElement>(".skeleton-lines > span")].map((bar) => bar.style.width),
    );
    expect(widths).toEqual([
      ["30%", "70%"],
      ["45%", "62%"],
      ["30%", "54%"],
      ["45%", "46%"],
    ]);
    expect(rows.every((row) => row.querySelector(".skeleton-avatar"))).toBe(true);
  });
});
