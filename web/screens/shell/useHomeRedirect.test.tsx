import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { currentNav, resetNav } from "../../data/router";
import { OpensBeforeEffects } from "./testApp";
import { useHomeRedirect } from "./useHomeRedirect";

function RedirectToVek() {
  useHomeRedirect(false, { view: { name: "conversation", id: 101 } });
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
      <OpensBeforeEffects view={{ name: "meetings" }} />
    </>,
  );
  expect(currentNav().view).toEqual({ name: "meetings" });
});
