import { cleanup, render } from "@testing-library/react";
import { useLayoutEffect } from "react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { currentNav, navigate, resetNav } from "../../data/router";
import { useHomeRedirect } from "./useHomeRedirect";

function RedirectToVek() {
  useHomeRedirect(false, { view: { name: "conversation", id: 101 } });
  return null;
}

// Runs after the render that saw home and before the redirect's effect: a press the browser handled before
// React got to the effect, as on a slow machine.
function PersonOpensMeetings() {
  useLayoutEffect(() => navigate({ view: { name: "meetings" } }), []);
  return null;
}

beforeEach(() => resetNav());
afterEach(cleanup);

it("moves on from home", () => {
  render(<RedirectToVek />);
  expect(currentNav().view).toEqual({ name: "conversation", id: 101 });
});

it("leaves the place the person went to before its effect ran", () => {
  render(
    <>
      <RedirectToVek />
      <PersonOpensMeetings />
    </>,
  );
  expect(currentNav().view).toEqual({ name: "meetings" });
});
