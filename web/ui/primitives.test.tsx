import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AVATAR_ASSET } from "./assets";
import { PersonAvatar, VekAvatar } from "./Avatars";
import { Button } from "./Button";
import { ICON_NAMES, Icon } from "./Icon";

afterEach(cleanup);

describe("Button", () => {
  it.each([
    [{}, "btn btn-secondary btn-md  "],
    [{ variant: "primary", size: "lg", className: "x" }, "btn btn-primary btn-lg  x"],
    [{ variant: "ghost", size: "sm", busy: true }, "btn btn-ghost btn-sm is-busy "],
    [{ variant: "danger-quiet", busy: true, className: "a b" }, "btn btn-danger-quiet btn-md is-busy a b"],
  ] as const)("%j has class %j", (props, cls) => {
    render(<Button {...props}>Go</Button>);
    expect(screen.getByRole("button", { name: "Go" }).getAttribute("class")).toBe(cls);
  });

  // Busy keeps the focus (a disabled button drops it to the page): unavailable and announced so, not disabled.
  it.each([
    [{ busy: true, disabled: false }, false, "true", "true"],
    [{ busy: true, disabled: true }, false, "true", "true"],
    [{ busy: false, disabled: true }, true, null, null],
    [{}, false, null, null],
  ])("%j: disabled %s, aria-disabled %s, aria-busy %s", (props, disabled, ariaDisabled, ariaBusy) => {
    render(<Button {...props}>Go</Button>);
    const b = screen.getByRole("button");
    expect((b as HTMLButtonElement).disabled).toBe(disabled);
    expect(b.getAttribute("aria-disabled")).toBe(ariaDisabled);
    expect(b.getAttribute("aria-busy")).toBe(ariaBusy);
  });

  it("keeps the focus while busy and takes no press then, not even its form's submit", () => {
    const submit = vi.fn((e: { preventDefault(): void }) => e.preventDefault());
    const click = vi.fn();
    const { rerender } = render(
      <form onSubmit={submit}>
        <Button type="submit" onClick={click}>
          Send
        </Button>
      </form>,
    );
    const b = screen.getByRole("button", { name: "Send" });
    b.focus();
    rerender(
      <form onSubmit={submit}>
        <Button type="submit" busy onClick={click}>
          Send
        </Button>
      </form>,
    );
    expect(document.activeElement).toBe(b);
    fireEvent.click(b);
    expect(click).not.toHaveBeenCalled();
    expect(submit).not.toHaveBeenCalled();
  });

  it("submits its form only when given type submit, and passes other attributes on", () => {
    const submit = vi.fn((e: { preventDefault(): void }) => e.preventDefault());
    const click = vi.fn();
    render(
      <form onSubmit={submit}>
        <Button onClick={click} title="plain" role="menuitem">
          Plain
        </Button>
        <Button type="submit">Send</Button>
      </form>,
    );
    const plain = screen.getByRole("menuitem", { name: "Plain" });
    expect(plain.getAttribute("type")).toBe("button");
    expect(plain.getAttribute("title")).toBe("plain");
    fireEvent.click(plain);
    expect(click).toHaveBeenCalledTimes(1);
    expect(submit).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    expect(submit).toHaveBeenCalledTimes(1);
  });
});

describe("Icon", () => {
  it("has 27 names, each drawn as one path", () => {
    expect(ICON_NAMES).toHaveLength(27);
    expect(new Set(ICON_NAMES).size).toBe(27);
    for (const name of ICON_NAMES) {
      const { container, unmount } = render(<Icon name={name} />);
      const paths = container.querySelectorAll("svg > *");
      expect(paths).toHaveLength(1);
      expect(paths[0].tagName).toBe("path");
      expect(paths[0].getAttribute("d")).toMatch(/^M[\d.]/);
      unmount();
    }
  });

  it("carries the stroke attributes, its size and the caller's class", () => {
    const { container } = render(<Icon name="check" size={14} className="toast-icon" data-x="1" />);
    const svg = container.querySelector("svg")!;
    expect(Object.fromEntries(Array.from(svg.attributes, (a) => [a.name, a.value]))).toEqual({
      width: "14",
      height: "14",
      viewBox: "0 0 24 24",
      fill: "none",
      stroke: "currentColor",
      "stroke-width": "1.9",
      "stroke-linecap": "round",
      "stroke-linejoin": "round",
      "aria-hidden": "true",
      focusable: "false",
      class: "toast-icon",
      "data-x": "1",
    });
  });

  it("defaults to 18 pixels", () => {
    const { container } = render(<Icon name="hash" />);
    expect(container.querySelector("svg")!.getAttribute("width")).toBe("18");
  });
});

describe("avatars", () => {
  it("VekAvatar is the assistant's picture at the given size", () => {
    const { container } = render(<VekAvatar size={44} />);
    const img = container.querySelector("img")!;
    expect(img.className).toBe("avatar avatar-vek");
    expect(img.getAttribute("src")).toBe(AVATAR_ASSET);
    expect([img.getAttribute("width"), img.getAttribute("height"), img.getAttribute("alt")]).toEqual(["44", "44", ""]);
    expect(img.getAttribute("draggable")).toBe("false");
  });

  it("PersonAvatar without an author shows the assistant's picture at that size", () => {
    const { container } = render(<PersonAvatar author={null} size={28} />);
    expect(container.querySelector("img.avatar-vek")!.getAttribute("width")).toBe("28");
    expect(container.querySelector(".avatar-person")).toBeNull();
  });

  it.each([
    [28, "11px"],
    [36, "14px"],
    [22, "8px"],
  ])("PersonAvatar at %d px has initials at %s", (size, font) => {
    const { container } = render(<PersonAvatar author={{ id: "abc", display_name: "Ada Lovelace" }} size={size} />);
    const span = container.querySelector("span")!;
    expect(span.className).toBe("avatar avatar-person");
    expect(span.getAttribute("aria-hidden")).toBe("true");
    expect(span.textContent).toBe("AL");
    expect(span.style.fontSize).toBe(font);
    expect(span.style.width).toBe(`${size}px`);
    expect(span.style.getPropertyValue("--hue")).toBe("150");
  });
});
