import { act, waitFor } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { message, renderCards } from "./testKit";

// A card that breaks on some payload it was never meant to see.
vi.mock("./NoticeLine", () => ({
  NoticeLine: ({ message }: { message: { payload: { tone?: string } } }) => {
    if (message.payload?.tone === "broken") throw new Error("bad payload");
    return <div className="notice">fine</div>;
  },
}));

// Text the Markdown renderer breaks on, as it did on thousands of nested marks.
vi.mock("../../ui/Markdown", async (original) => {
  const real = await original<typeof import("../../ui/Markdown")>();
  return {
    Markdown: ({ text }: { text: string }) => {
      if (text.startsWith("~~")) throw new RangeError("Maximum call stack size exceeded");
      return <real.Markdown text={text} />;
    },
  };
});

it("shows the body of a message whose card fails, and tries the card again for a new copy", async () => {
  const errors = vi.spyOn(console, "error").mockImplementation(() => {});
  const { row, serviceUpdate } = renderCards([
    message(1, "notice", { tone: "broken" }, { body: "The *body*." }),
    message(2, "notice", null),
  ]);
  expect(row(1).innerHTML).toBe(
    '<div class="md"><div class="md-slice"><p dir="auto">The <strong>body</strong>.</p></div></div>',
  );
  expect(row(2).textContent).toBe("fine");
  act(() => serviceUpdate(message(1, "notice", { tone: "info" })));
  await waitFor(() => expect(row(1).textContent).toBe("fine"));
  errors.mockRestore();
});

it("shows a body that fails to render as its plain text, and leaves the other rows alone", async () => {
  const errors = vi.spyOn(console, "error").mockImplementation(() => {});
  const { row, serviceUpdate } = renderCards([
    message(1, "text", null, { body: "Before." }),
    message(2, "text", null, { body: "~~a ~~a x a~~ a~~" }),
    message(3, "notice", { tone: "broken" }, { body: "~~a card whose body fails too~~" }),
    message(4, "text", null, { body: "After *that*." }),
  ]);
  expect(row(1).innerHTML).toBe('<div class="md"><div class="md-slice"><p dir="auto">Before.</p></div></div>');
  expect(row(2).innerHTML).toBe('<div class="md"><p class="md-plain" dir="auto">~~a ~~a x a~~ a~~</p></div>');
  expect(row(3).querySelector(".md-plain")?.textContent).toBe("~~a card whose body fails too~~");
  expect(row(4).querySelector("strong")?.textContent).toBe("that");
  act(() => serviceUpdate(message(2, "text", null, { body: "Fixed *now*." })));
  await waitFor(() => expect(row(2).querySelector("strong")?.textContent).toBe("now"));
  errors.mockRestore();
});
