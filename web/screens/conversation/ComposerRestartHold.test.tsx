import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { DraftPlace } from "../../data/drafts";
import type { UpdateController } from "../../desktop/updates/updateController";
import { readyUpdateController } from "../../desktop/updates/testUpdates";
import { Composer, type ComposerProps } from "./Composer";

// The page's controller, replaced by one per test whose update is ready and whose installs are counted.
const updates = vi.hoisted(() => ({ controller: null as UpdateController | null, installs: (): number => 0 }));
vi.mock("../../desktop/updates/updates", () => ({
  updateController: { hold: () => updates.controller!.hold() },
}));

let places = 0;
const place = (): DraftPlace => {
  places += 1;
  return { key: `hold|${places}`, where: "in #general", live: () => true };
};

beforeEach(async () => {
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: false, media: query }));
  ({ controller: updates.controller, installs: updates.installs } = await readyUpdateController());
  expect(updates.controller.getState()).toMatchObject({ kind: "ready" });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function setup(onSend: ComposerProps["onSend"]) {
  const view = render(
    <Composer
      label="Message #general"
      placeholder="Message #general"
      onSend={onSend}
      mentionables={[]}
      vekNeedsMention={false}
      autoFocus
      place={place()}
    />,
  );
  const field = screen.getByRole("textbox", { name: "Message #general" }) as HTMLTextAreaElement;
  return { field, view, user: userEvent.setup() };
}

/** One turn of the microtask queue, with whatever React was given to do in it done. */
const oneTurn = () => act(async () => await Promise.resolve());

it("a failed send's text is back in the field before the restart it held may go, turn by turn", async () => {
  let fail = (_: Error) => {};
  const { field, user } = setup(() => new Promise<void>((_, reject) => (fail = reject)));
  await user.type(field, "do not lose me");
  await act(() => updates.controller!.restart());
  expect(updates.controller!.getState()).toMatchObject({ kind: "ready", restartQueued: true });
  await user.keyboard("{Enter}");
  expect(field.value).toBe("");
  act(() => fail(new Error("")));
  for (let turn = 0; turn < 12; turn++) {
    await oneTurn();
    expect(updates.installs(), `turn ${turn}`).toBe(0);
  }
  expect(field.value).toBe("do not lose me");
  await user.clear(field);
  expect(updates.installs()).toBe(1);
});

it("a send in flight holds the restart after its composer went away, until it is answered", async () => {
  let finish = () => {};
  const { field, view, user } = setup(() => new Promise<void>((resolve) => (finish = resolve)));
  await user.type(field, "on its way");
  await act(() => updates.controller!.restart());
  await user.keyboard("{Enter}");
  view.unmount();
  expect(updates.installs()).toBe(0);
  await act(async () => finish());
  expect(updates.installs()).toBe(1);
});
