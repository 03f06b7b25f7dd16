import { afterEach, describe, expect, it } from "vitest";
import { applyStartTheme, markPlatform, suppressContextMenu } from "./startup";

const root = document.documentElement;
afterEach(() => {
  localStorage.clear();
  root.removeAttribute("data-theme");
  document.body.innerHTML = "";
  window.getSelection()?.removeAllRanges();
});

describe("start theme", () => {
  it.each([
    // [query, stored preference, data-theme afterwards (null: follow the system)]
    ["?theme=dark", "light", "dark"],
    ["?theme=light", "dark", "light"],
    ["?theme=blue", "dark", "dark"],
    ["?theme=", "light", "light"],
    ["?theme=DARK", null, null],
    ["", "system", null],
    ["?x=1&theme=dark", null, "dark"],
  ])("%j with %j stored gives %j and stores nothing", (query, stored, applied) => {
    if (stored) localStorage.setItem("vek.theme", stored);
    applyStartTheme(query);
    expect(root.getAttribute("data-theme")).toBe(applied);
    expect(localStorage.getItem("vek.theme")).toBe(stored);
  });
});

describe("platform class", () => {
  it("marks the root once the platform is known, in a plain browser as web", async () => {
    const el = document.createElement("html");
    await markPlatform(el);
    await markPlatform(el);
    expect(el.className).toBe("platform-web");
  });
});

describe("context menu", () => {
  document.body.innerHTML = "";
  const menuOn = (target: Element | Node) => {
    const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    target.dispatchEvent(e);
    return !e.defaultPrevented;
  };
  suppressContextMenu(document);

  it.each([
    ["<p id=t>plain text</p>", false],
    ["<input id=t>", true],
    ["<textarea id=t></textarea>", true],
    ["<div contenteditable='true'><b id=t>bold</b></div>", true],
    ["<div contenteditable='false'><b id=t>bold</b></div>", false],
  ])("%s keeps the web view's menu: %s", (html, shown) => {
    document.body.innerHTML = html;
    expect(menuOn(document.getElementById("t")!)).toBe(shown);
  });

  it("a selection keeps the menu; a text node target counts by its element", () => {
    document.body.innerHTML = "<p id=t>some words here</p>";
    const text = document.getElementById("t")!.firstChild!;
    expect(menuOn(text)).toBe(false);
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, 4);
    window.getSelection()!.addRange(range);
    expect(menuOn(document.getElementById("t")!)).toBe(true);
  });
});
