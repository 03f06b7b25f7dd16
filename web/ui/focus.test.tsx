import { act, cleanup, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { holdsControl, takeLostFocus, useFocusOnReplace, useFocusReturn, useLandingFocus } from "./focus";

afterEach(cleanup);

/** A card whose button, once pressed, gives way to a status line. */
function Card({ decided = false }: { decided?: boolean }) {
  const [done, setDone] = useState(decided);
  const refocus = useFocusOnReplace();
  return done ? (
    <p tabIndex={-1} ref={refocus}>
      Done
    </p>
  ) : (
    <button type="button" onClick={() => setDone(true)}>
      Decide
    </button>
  );
}

function Layer() {
  useFocusReturn(() => document.getElementById("fallback"));
  return <input aria-label="Inside" autoFocus />;
}

/** A layer opened by its button; the button can go while the layer is open. */
function Opener() {
  const [open, setOpen] = useState(false);
  const [opener, setOpener] = useState(true);
  return (
    <>
      {opener && (
        <button type="button" onClick={() => setOpen(true)}>
          Open
        </button>
      )}
      <button type="button" id="fallback">
        Fallback
      </button>
      <button type="button" onClick={() => setOpener(false)}>
        Drop the opener
      </button>
      {open && <Layer />}
      {open && (
        <button type="button" onClick={() => setOpen(false)}>
          Close
        </button>
      )}
    </>
  );
}

function Landing() {
  const landing = useLandingFocus();
  return (
    <h1 tabIndex={-1} ref={landing}>
      Title
    </h1>
  );
}

const focused = () => document.activeElement;

describe("takeLostFocus", () => {
  it("takes the focus only when it fell to the page, and never gives it to the page itself", () => {
    render(
      <>
        <button type="button">Here</button>
        <button type="button">There</button>
      </>,
    );
    const [here, there] = screen.getAllByRole("button");
    expect(takeLostFocus(here)).toBe(true);
    expect(focused()).toBe(here);
    expect(takeLostFocus(there)).toBe(false);
    expect(focused()).toBe(here);
    act(() => here.blur());
    expect(takeLostFocus(document.body)).toBe(false);
    expect(takeLostFocus(null)).toBe(false);
  });
});

describe("useFocusOnReplace", () => {
  it("gives the focus to what replaced the focused element, and takes none at the first render", () => {
    const { unmount } = render(<Card />);
    expect(focused()).toBe(document.body);
    const decide = screen.getByRole("button", { name: "Decide" });
    act(() => decide.focus());
    act(() => decide.click());
    expect(focused()).toBe(screen.getByText("Done"));
    unmount();

    // Already decided when it first shows: the line leaves the focus where it was.
    render(<Card decided />);
    expect(screen.getByText("Done")).toBeInTheDocument();
    expect(focused()).toBe(document.body);
  });
});

describe("useFocusReturn", () => {
  it("gives the focus back to the opener when the layer goes with it", () => {
    render(<Opener />);
    act(() => screen.getByRole("button", { name: "Open" }).focus());
    act(() => screen.getByRole("button", { name: "Open" }).click());
    expect(focused()).toBe(screen.getByRole("textbox", { name: "Inside" }));
    act(() => screen.getByRole("button", { name: "Close" }).focus());
    act(() => screen.getByRole("button", { name: "Close" }).click());
    expect(focused()).toBe(screen.getByRole("button", { name: "Open" }));
  });

  it("falls back when the opener went meanwhile, and leaves a focus that went elsewhere alone", () => {
    render(<Opener />);
    act(() => screen.getByRole("button", { name: "Open" }).focus());
    act(() => screen.getByRole("button", { name: "Open" }).click());
    act(() => screen.getByRole("button", { name: "Drop the opener" }).click());
    act(() => screen.getByRole("button", { name: "Close" }).focus());
    act(() => screen.getByRole("button", { name: "Close" }).click());
    expect(focused()).toBe(screen.getByRole("button", { name: "Fallback" }));

    cleanup();
    render(<Opener />);
    const open = screen.getByRole("button", { name: "Open" });
    act(() => open.focus());
    act(() => open.click());
    const elsewhere = screen.getByRole("button", { name: "Drop the opener" });
    act(() => elsewhere.focus());
    act(() => screen.getByRole("button", { name: "Close" }).click());
    expect(focused()).toBe(elsewhere);
  });
});

describe("useLandingFocus", () => {
  it("takes a lost focus when it appears, and leaves a focus that is somewhere", () => {
    const { unmount } = render(<Landing />);
    expect(focused()).toBe(screen.getByRole("heading", { name: "Title" }));
    unmount();
    render(<button type="button">Busy</button>);
    act(() => screen.getByRole("button", { name: "Busy" }).focus());
    render(<Landing />);
    expect(focused()).toBe(screen.getByRole("button", { name: "Busy" }));
  });
});

describe("holdsControl", () => {
  it.each([
    ["a button", '<button type="button">Reply</button>', true],
    ["a link", '<a href="https://example.com">Site</a>', true],
    ["a scrolling block reached by Tab", '<pre tabindex="0">code</pre>', true],
    [
      "a hidden button (the reply action in the one-pane layout)",
      '<div style="display: none"><button>Reply</button></div>',
      false,
    ],
    ["a turned-off button", "<button disabled>Send</button>", false],
    ["an element only script can focus", '<p tabindex="-1">Approved</p>', false],
    ["plain text", "<p>Hello</p>", false],
  ])("%s", (_name, html, expected) => {
    const list = document.createElement("div");
    list.innerHTML = html;
    document.body.append(list);
    expect(holdsControl(list)).toBe(expected);
    list.remove();
  });
});
