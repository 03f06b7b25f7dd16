import { describe, expect, it } from "vitest";
import { INITIAL_VIEW, jumpLabel, viewAt } from "./timelineScroll";

describe("timeline scroll rules", () => {
  it.each([
    [47, true, false],
    [48, false, false],
    [320, false, false],
    [321, false, true],
  ])("%i px above the bottom: stick %s, jump button %s", (distance, stick, showJump) => {
    expect(viewAt(INITIAL_VIEW, distance)).toMatchObject({ stick, showJump });
  });

  it("counts each update that brings a newer message while scrolled up, and clears the count at the bottom", () => {
    let state = viewAt(INITIAL_VIEW, 1000);
    for (const news of [true, false, true, true]) state = viewAt(state, 1000, news);
    expect(state.newCount).toBe(3);
    expect(jumpLabel(state.newCount)).toBe("3 new messages");
    expect(jumpLabel(1)).toBe("1 new message");
    expect(jumpLabel(0)).toBe("Jump to latest");
    expect(viewAt(state, 20).newCount).toBe(0);
    // At the bottom, news is followed, not counted.
    expect(viewAt(INITIAL_VIEW, 10, true).newCount).toBe(0);
  });
});
