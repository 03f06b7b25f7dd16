import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { saveDownload } from "../../desktop/bridge";
import { stripReceipt } from "./stripReceipt";
import { held, message, renderCards } from "./testKit";

vi.mock("../../desktop/bridge", async (original) => ({
  ...(await original<typeof import("../../desktop/bridge")>()),
  saveDownload: vi.fn(async () => null),
}));

const steps = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ kind: i % 2 ? "reasoning" : undefined, text: `step ${i + 1}` }));
const live = (n: number, extra = {}) => ({ state: "working", stoppable: true, lines: steps(n), ...extra });

describe("WorkingCard, live", () => {
  it.each([
    [9, "3 earlier steps", 6],
    [7, "1 earlier steps", 6],
    [6, null, 6],
    [0, null, 0],
  ])("with %i steps shows %j and %i steps, the last one current", (n, more, count) => {
    const { row } = renderCards([message(1, "working", live(n), { run_id: "r1" })]);
    const items = [...row(1).querySelectorAll(".working-lines li:not(.line-more)")];
    expect(row(1).querySelector(".line-more")?.textContent ?? null).toBe(more);
    expect(items).toHaveLength(count);
    if (count) {
      expect(items.at(-1)?.className).toBe(`line-${n % 2 === 0 ? "reasoning" : "plain"} is-current`);
      expect(items.at(-1)?.textContent).toBe(`step ${n}`);
      expect(row(1).querySelectorAll(".is-current")).toHaveLength(1);
    }
    expect(row(1).firstElementChild?.getAttribute("aria-live")).toBe("polite");
  });

  it.each([
    [{ stoppable: false }, "r1"],
    [{}, null],
  ])("has no Stop with %j and run %j", (extra, runId) => {
    renderCards([message(1, "working", live(2, extra), { run_id: runId })]);
    expect(screen.queryByRole("button", { name: "Stop" })).toBeNull();
  });

  it("stops: busy while asking, then the finished view at once, and the service's copy later wins", async () => {
    const answer = held();
    const { sent, row, serviceUpdate, cached } = renderCards(
      [message(1, "working", live(2), { run_id: "r1" })],
      () => answer.promise,
    );
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(screen.getByRole("button", { name: "Stop" })).toHaveAttribute("aria-busy", "true");
    await act(async () => answer.release({ status: 204 }));
    expect(sent.map((r) => `${r.method} ${r.path}`)).toEqual(["POST runs/r1/stop"]);
    await waitFor(() => expect(row(1).querySelector(".working-state")?.textContent).toBe("Stopped"));
    expect(cached(1)?.payload).toMatchObject({ state: "stopped", stoppable: false });
    act(() => serviceUpdate(message(1, "working", { state: "finished", lines: steps(3) }, { run_id: "r1" })));
    await waitFor(() => expect(row(1).querySelector(".working-state")?.textContent).toBe("Finished"));
  });

  it("keeps working after a failed Stop, shows why, and lets the user press it again", async () => {
    let calls = 0;
    renderCards([message(1, "working", live(2), { run_id: "r1" })], () =>
      ++calls === 1 ? { status: 500, body: null } : { status: 204 },
    );
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Vek's server had a problem. Try again in a moment.");
    expect(screen.getByText("Working on it")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(await screen.findByText("Stopped")).toBeInTheDocument();
  });
});

describe("WorkingCard, finished", () => {
  it("folds its steps behind a toggle", () => {
    renderCards([message(1, "working", { state: "finished", lines: steps(1) })]);
    const toggle = screen.getByRole("button", { name: /Finished/ });
    expect(toggle.textContent).toBe("Finished1 step");
    expect(toggle).toHaveAttribute("aria-expanded", "false");
    fireEvent.click(toggle);
    expect(toggle).toHaveAttribute("aria-expanded", "true");
    expect(toggle.querySelector(":scope > svg")).toHaveClass("rot");
    expect(screen.getByText("step 1").closest("li")?.className).toBe("line-plain");
  });

  it.each([
    ["finished", "Finished"],
    ["stopped", "Stopped"],
  ])("without steps in state %s is a disabled toggle reading only %s", (state, label) => {
    renderCards([message(1, "working", { state })]);
    const toggle = screen.getByRole("button", { name: label });
    expect(toggle).toBeDisabled();
    expect(toggle.textContent).toBe(label);
  });
});

describe("stripReceipt", () => {
  it.each([
    ["Answer.\n\nUsed 4 credits.", "Used 4 credits.", "Answer."],
    ["Answer.\n\nUsed 4 credits.\n\n\n", "Used 4 credits.", "Answer."],
    ["Used 4 credits. Then more.", "Used 4 credits.", "Used 4 credits. Then more."],
    ["Used 4 credits.", "Used 4 credits.", ""],
    ["Answer.  ", "", "Answer.  "],
  ])("%j less %j is %j", (body, receipt, expected) => {
    expect(stripReceipt(body, receipt)).toBe(expected);
  });
});

describe("AnswerCard", () => {
  it("shows the receipt once, under the files, and no text block for a body made of the receipt", () => {
    const payload = { receipt: "Used 4 credits.", artifacts: [] };
    const { row } = renderCards([
      message(1, "answer", payload, { body: "Found it.\n\nUsed 4 credits.\n" }),
      message(2, "answer", payload, { body: "Used 4 credits." }),
      message(3, "answer", payload, { body: "Used 4 credits. Anything else?" }),
    ]);
    expect(row(1).textContent).toBe("Found it.Used 4 credits.");
    expect(row(2).querySelector(".md")).toBeNull();
    expect(row(2).textContent).toBe("Used 4 credits.");
    expect(row(3).querySelector(".md")?.textContent).toBe("Used 4 credits. Anything else?");
    expect(row(3).querySelector(".receipt")?.textContent).toBe("Used 4 credits.");
  });

  it("marks a private answer, and shows the body of an answer without payload", () => {
    const { row } = renderCards([
      message(1, "private_answer", { visible_to_user_id: 11 }, { body: "Yours only." }),
      message(2, "answer", null, { body: "Plain." }),
    ]);
    expect(row(1).querySelector(".private-note")?.textContent).toBe("Only you can see this");
    expect(row(2).textContent).toBe("Plain.");
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("downloads an artifact through the download flow, busy while it runs, never as a preview", async () => {
    const bytes = held();
    const artifacts = [
      {
        id: 55,
        filename: "deck.pptx",
        mime: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        bytes: 2048,
      },
      { filename: "lost.png", mime: "image/png", bytes: 10 },
    ];
    const { sent } = renderCards([message(1, "answer", { artifacts })], () => bytes.promise);
    const tile = screen.getByRole("button", { name: "Download deck.pptx, Slides, 2 KB" });
    screen.getByRole("group", { name: "lost.png, Image, 10 B" });
    fireEvent.click(tile);
    fireEvent.click(tile);
    expect(tile).toHaveAttribute("aria-busy", "true");
    await act(async () => bytes.release({ status: 200, body: "file" }));
    await waitFor(() => expect(tile).not.toHaveAttribute("aria-busy"));
    expect(sent.map((r) => `${r.method} ${r.path}`)).toEqual(["GET artifacts/55"]);
    expect(vi.mocked(saveDownload).mock.calls.map(([, name]) => name)).toEqual(["deck.pptx"]);
  });
});

describe("FreeRerun", () => {
  const answer = (freeRerun: string, runId: string | null = "r1") =>
    message(1, "answer", { free_rerun: freeRerun }, { run_id: runId });

  it.each([
    ["used", "r1", "Rerunning free. A fresh answer is on its way."],
    ["offered", null, ""],
    ["", "r1", ""],
  ])("free_rerun %j on run %j shows %j", (state, runId, text) => {
    const { row } = renderCards([answer(state, runId)]);
    expect(row(1).querySelector(".card-status")?.textContent ?? "").toBe(text);
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("sends the trimmed feedback and shows the rerun in every copy of the message", async () => {
    const user = userEvent.setup();
    const { sent, cached } = renderCards([answer("offered")]);
    await user.click(screen.getByRole("button", { name: "Not right? Rerun free" }));
    const box = screen.getByLabelText("What was wrong?");
    expect(box).toHaveFocus();
    expect(box).toHaveAttribute("placeholder", "Be specific so Vek can fix it.");
    const send = screen.getByRole("button", { name: "Rerun free" });
    await user.type(box, "   ");
    expect(send).toBeDisabled();
    await user.type(box, " the totals are wrong  ");
    await user.click(send);
    expect(sent.map((r) => [r.path, r.body])).toEqual([["runs/r1/free_rerun", { feedback: "the totals are wrong" }]]);
    expect(await screen.findByText("Rerunning free. A fresh answer is on its way.")).toBeInTheDocument();
    expect(cached(1)?.payload).toMatchObject({ free_rerun: "used" });
  });

  it("keeps the typed text when the box is closed and opened again", async () => {
    const user = userEvent.setup();
    renderCards([answer("offered")]);
    await user.click(screen.getByRole("button", { name: "Not right? Rerun free" }));
    await user.type(screen.getByLabelText("What was wrong?"), "too long");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await user.click(screen.getByRole("button", { name: "Not right? Rerun free" }));
    expect(screen.getByLabelText("What was wrong?")).toHaveValue("too long");
  });

  it.each([
    [{ status: 409, body: { error: "already_rerun", message: "This answer was already rerun once." } }, true],
    [{ status: 429, body: { error: "over_limit", message: "You have used your free reruns for now." } }, true],
    [{ status: 500, body: { error: "boom", message: "Vek tripped." } }, false],
  ])("after %j the offer ends: %s", async (failure, refused) => {
    const user = userEvent.setup();
    renderCards([answer("offered")], () => failure);
    await user.click(screen.getByRole("button", { name: "Not right? Rerun free" }));
    await user.type(screen.getByLabelText("What was wrong?"), "wrong");
    await user.click(screen.getByRole("button", { name: "Rerun free" }));
    const text = failure.body.message;
    if (refused) {
      expect((await screen.findByRole("status")).textContent).toBe(text);
      expect(screen.queryByLabelText("What was wrong?")).toBeNull();
    } else {
      expect((await screen.findByRole("alert")).textContent).toBe(text);
      expect(screen.getByLabelText("What was wrong?")).toHaveValue("wrong");
      expect(screen.getByRole("button", { name: "Rerun free" })).toBeEnabled();
    }
  });
});
