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

it("shows the body of a message whose card fails, and tries the card again for a new copy", async () => {
  const errors = vi.spyOn(console, "error").mockImplementation(() => {});
  const { row, serviceUpdate } = renderCards([
    message(1, "notice", { tone: "broken" }, { body: "The *body*." }),
    message(2, "notice", null),
  ]);
  expect(row(1).innerHTML).toBe('<div class="md"><p>The <strong>body</strong>.</p></div>');
  expect(row(2).textContent).toBe("fine");
  act(() => serviceUpdate(message(1, "notice", { tone: "info" })));
  await waitFor(() => expect(row(1).textContent).toBe("fine"));
  errors.mockRestore();
});
