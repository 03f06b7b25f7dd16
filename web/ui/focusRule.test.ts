import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { takeLostFocus } from "./focus";
import { keepFocusOnThePage } from "./focusRule";

let stop: () => void = () => {};
beforeEach(() => {
  stop = keepFocusOnThePage();
});
afterEach(() => {
  stop();
  document.body.innerHTML = "";
});

const $ = (selector: string) => document.querySelector<HTMLElement>(selector)!;
// The rule answers a change at once, in the microtask after it: nothing later is waited for.
const afterTheChange = () => new Promise<void>((resolve) => queueMicrotask(resolve));
const focusedId = () => (document.activeElement === document.body ? "the page" : document.activeElement?.id);

/** A pane with its title and a list of rows, each with a link to its place and two buttons. */
const pane = (rows: string) => `
  <section class="pane"><h1 class="pane-title" id="title" tabindex="-1">Approvals</h1>
    <div class="page-body"><ul id="list">${rows}</ul><p>Updated just now</p></div>
  </section>`;
const row = (n: number) =>
  `<li id="row${n}"><button id="where${n}">Where ${n}</button><span>Row ${n}</span>` +
  `<div id="actions${n}"><button id="approve${n}">Approve</button><button id="deny${n}">Deny</button></div></li>`;
const rows = (...ns: number[]) => ns.map(row).join("");

describe("keepFocusOnThePage", () => {
  it.each<[string, string, string, () => void, string]>([
    [
      "a step put in place of the pressed button takes it",
      pane(rows(1, 2)),
      "deny1",
      () => ($("#actions1").outerHTML = `<div><button id="confirm1">Deny for good</button></div>`),
      "confirm1",
    ],
    [
      "a status line put in place of the buttons takes it",
      pane(rows(1)),
      "approve1",
      () => ($("#actions1").outerHTML = `<p id="status1" tabindex="-1">Approved</p>`),
      "status1",
    ],
    [
      "a row that leaves hands it to the row now in its place",
      pane(rows(1, 2, 3)),
      "deny2",
      () => $("#row2").remove(),
      "where3",
    ],
    [
      "the last rows of several hand it to the one now last",
      pane(rows(1, 2, 3)),
      "deny3",
      () => ($("#row3").remove(), $("#row2").remove()),
      "where1",
    ],
    [
      "a row whose controls all go keeps it itself",
      pane(rows(1)),
      "approve1",
      () => (($("#actions1").outerHTML = "<p>Approved</p>"), $("#where1").remove()),
      "row1",
    ],
    ["the last row of all hands it to the pane's title", pane(rows(1)), "approve1", () => $("#list").remove(), "title"],
    [
      "hidden controls are passed over",
      pane(rows(1, 2, 3)),
      "deny1",
      () => (($("#row2").style.display = "none"), $("#row1").remove()),
      "where3",
    ],
    [
      "turned-off controls are passed over",
      pane(rows(1, 2)),
      "approve1",
      () => ($("#where2").setAttribute("disabled", ""), $("#row1").remove()),
      "approve2",
    ],
    [
      "a row that moves keeps it on its control",
      pane(rows(1, 2)),
      "deny1",
      () => $("#list").append($("#row1")),
      "deny1",
    ],
    [
      "a control hidden in its place hands it to the one beside it",
      pane(rows(1)),
      "approve1",
      () => $("#approve1").setAttribute("hidden", ""),
      "deny1",
    ],
    [
      "a button below a list hands it to the nearest control above it",
      `<div class="pane"><div><div id="log" tabindex="-1"><p><a id="older" href="#o">Older</a></p>` +
        `<p><a id="newest" href="#n">Newest</a></p></div><button id="jump">Jump to latest</button></div></div>`,
      "jump",
      () => $("#jump").remove(),
      "newest",
    ],
    [
      "outside every pane, it goes back to where it was before",
      `${pane(rows(1))}<div class="toasts"><div id="toast"><button id="dismiss">Dismiss</button></div></div>`,
      "where1 dismiss",
      () => $("#toast").remove(),
      "where1",
    ],
    [
      "a pane that goes as a whole is left to what comes in its place",
      pane(rows(1)),
      "deny1",
      () => $(".pane").remove(),
      "the page",
    ],
  ])("%s", async (_name, html, focus, change, expected) => {
    document.body.innerHTML = html;
    for (const id of focus.split(" ")) $(`#${id}`).focus();
    change();
    await afterTheChange();
    expect(focusedId()).toBe(expected);
  });

  it("leaves the focus on the page where a press of the pointer put it", async () => {
    document.body.innerHTML = pane(rows(1, 2));
    $("#deny1").focus();
    $("#row2 span").dispatchEvent(new Event("pointerdown", { bubbles: true }));
    $("#deny1").blur();
    $("#row1").remove();
    await afterTheChange();
    expect(focusedId()).toBe("the page");
  });

  it("a control turned off while it works keeps it waiting on its row, and takes it back once on again", async () => {
    document.body.innerHTML = pane(rows(1, 2));
    const approve = $("#approve1") as HTMLButtonElement;
    approve.focus();
    approve.disabled = true;
    await afterTheChange();
    expect(focusedId()).toBe("row1");
    approve.disabled = false;
    await afterTheChange();
    expect(focusedId()).toBe("approve1");
  });

  it("gives way to a screen that says where its focus goes, until the person presses something", async () => {
    document.body.innerHTML = pane(rows(1, 2));
    $("#deny1").focus();
    $("#row1").remove();
    await afterTheChange();
    expect(focusedId()).toBe("where2");
    expect(takeLostFocus($("#title"))).toBe(true);

    $("#deny2").focus();
    $("#row2").remove();
    await afterTheChange();
    expect(focusedId()).toBe("title");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown" }));
    expect(takeLostFocus($("#list"))).toBe(false);
  });
});
