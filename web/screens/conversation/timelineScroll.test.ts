import { describe, expect, it } from "vitest";
import { initialScrollState, jumpLabel, layoutStep, scrollStep, type ScrollState } from "./timelineScroll";

const VIEW = 600;
/** A state after the user scrolled to `distance` pixels above the bottom of content `height` high. */
const scrolledTo = (state: ScrollState, distance: number, height = 5000) =>
  scrollStep(state, { scrollHeight: height, scrollTop: height - VIEW - distance, clientHeight: VIEW });

const laidOut = (state: ScrollState, first: number, last: number, scrollHeight = 5000, lastIsOwn = false) =>
  layoutStep(state, { first, last, lastIsOwn, height: scrollHeight });

describe("timeline scroll rules", () => {
  it("starts at the bottom and stays there while new messages arrive", () => {
    let { state, move } = laidOut(initialScrollState(20), 1, 20);
    expect(move).toEqual({ kind: "bottom" });
    ({ state, move } = laidOut(state, 1, 21, 5100));
    expect(move).toEqual({ kind: "bottom" });
    expect(state.newCount).toBe(0);
  });

  it.each([
    [47, true, false],
    [48, false, false],
    [320, false, false],
    [321, false, true],
  ])("%i px above the bottom: stick %s, jump button %s", (distance, stick, showJump) => {
    const state = scrolledTo(initialScrollState(20), distance);
    expect([state.stick, state.showJump]).toEqual([stick, showJump]);
  });

  it("counts each update that brings a newer message while scrolled up, one per update", () => {
    let state = laidOut(initialScrollState(20), 1, 20).state;
    state = scrolledTo(state, 1000);
    for (const last of [21, 21, 23, 30]) state = laidOut(state, 1, last).state;
    expect(state.newCount).toBe(3);
    expect(jumpLabel(state.newCount)).toBe("3 new messages");
    expect(jumpLabel(1)).toBe("1 new message");
    expect(jumpLabel(0)).toBe("Jump to latest");
    // Back within 48 px of the bottom clears the count.
    expect(scrolledTo(state, 20).newCount).toBe(0);
  });

  it("a message the user just sent brings the view down instead of counting as news", () => {
    let state = scrolledTo(laidOut(initialScrollState(20), 1, 20).state, 1000);
    const sent = laidOut(state, 1, 21, 5100, true);
    expect(sent.move).toEqual({ kind: "bottom" });
    expect(sent.state).toMatchObject({ stick: true, newCount: 0, showJump: false });
    // Following arrivals are followed too, since the view is at the bottom again.
    state = laidOut(sent.state, 1, 22, 5200).state;
    expect(state.newCount).toBe(0);
  });

  it("older messages put in front keep the view where it was, and count as nothing new", () => {
    let state = laidOut(initialScrollState(20), 11, 20, 3000).state;
    state = scrolledTo(state, 2400, 3000);
    const older = laidOut(state, 1, 20, 4800);
    expect(older.move).toEqual({ kind: "keep", by: 1800 });
    expect(older.state).toMatchObject({ firstId: 1, lastHeight: 4800, newCount: 0 });
  });

  // An older page whose rows are drawn a few at a time: it comes (the row above the view loses its head),
  // then its rows are drawn above; each change is made up for.
  it("rows drawn above the view after their page came keep the view where it was", () => {
    const at = (state: ScrollState, first: number, drawnFirst: number, height: number) =>
      layoutStep(state, { first, drawnFirst, last: 20, lastIsOwn: false, height });
    let state = scrolledTo(at(initialScrollState(20), 11, 11, 3000).state, 900, 3000);
    const came = at(state, 1, 11, 2980);
    expect(came.move).toEqual({ kind: "keep", by: -20 });
    state = at(came.state, 1, 7, 3380).state;
    const rest = at(state, 1, 1, 4580);
    expect(rest.move).toEqual({ kind: "keep", by: 1200 });
    expect(at(rest.state, 1, 1, 4580).move).toBeNull();
  });
});
