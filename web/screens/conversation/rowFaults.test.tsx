import { act, cleanup, render } from "@testing-library/react";
import { QueryClient } from "@tanstack/react-query";
import { afterEach, expect, it, vi } from "vitest";
import { message, signedInWrapper } from "../../data/testFixtures";
import type { Message } from "../../data/types";
import { TimelineList, type TimelineListProps } from "./TimelineList";

afterEach(cleanup);

const props = (messages: Message[]): TimelineListProps => ({
  messages,
  hasMore: false,
  loadingOlder: false,
  onLoadOlder: () => {},
  label: "Messages in #general",
});

// Parts of a row the service may send in a shape the row cannot draw.
const odd = (fields: Record<string, unknown>) => fields as Partial<Message>;
const ROWS: [string, Partial<Message>][] = [
  ["an author's name that is not text", odd({ author: { id: 13, display_name: { first: "Cy" } } })],
  ["an author without a name", odd({ author: { id: 13, display_name: null } })],
  ["a file whose type is not text", odd({ attachments: [{ id: 5, filename: "a.pdf", mime: 7, bytes: 1 }] })],
  ["no list of files at all", odd({ attachments: null })],
];

it.each(ROWS)("a row with %s stays one row showing its text, and the other rows stay", (_label, fields) => {
  const errors = vi.spyOn(console, "error").mockImplementation(() => {});
  const messages = [
    message(1, { body: "Before." }),
    message(2, { ...fields, body: "The *odd* one." }),
    message(3, { body: "After *that*." }),
  ];
  const { container, rerender } = render(<TimelineList {...props(messages)} />, {
    wrapper: signedInWrapper(new QueryClient()),
  });
  const row = (id: number) => container.querySelectorAll(`article.msg[data-id="${id}"]`);
  expect(row(2)).toHaveLength(1);
  expect(row(2)[0].querySelector(".md-plain")?.textContent).toBe("The *odd* one.");
  expect(row(1)[0].querySelector(".md")?.textContent).toBe("Before.");
  expect(row(3)[0].querySelector("strong")?.textContent).toBe("that");
  expect(container.querySelectorAll("article.msg")).toHaveLength(3);

  // A new copy that the row can draw is drawn as any other.
  act(() => rerender(<TimelineList {...props([messages[0], message(2, { body: "Fixed *now*." }), messages[2]])} />));
  expect(row(2)[0].querySelector("strong")?.textContent).toBe("now");
  errors.mockRestore();
});
