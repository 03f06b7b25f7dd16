import { act, cleanup, render, screen } from "@testing-library/react";
import { QueryClient } from "@tanstack/react-query";
import { afterEach, expect, it } from "vitest";
import { message, signedInWrapper } from "../../data/testFixtures";
import type { Message } from "../../data/types";
import { TimelineList } from "./TimelineList";

afterEach(cleanup);

const list = (messages: Message[]) => (
  <TimelineList
    messages={messages}
    hasMore={false}
    loadingOlder={false}
    onLoadOlder={() => {}}
    onOpenThread={() => {}}
    label="Messages in #general"
  />
);

it("the first reply's summary takes the focus left on the reply button it replaced, and only that", () => {
  const wrapper = signedInWrapper(new QueryClient());
  const { rerender } = render(list([message(1), message(2)]), { wrapper });
  const [reply] = screen.getAllByRole("button", { name: "Reply in thread" });
  act(() => reply.focus());
  // The thread was closed before its first reply came: the focus went back to the button the reply removes.
  const replied = { reply_count: 1, last_reply_at: "2026-03-02T10:05:00.000Z" };
  act(() => rerender(list([message(1, replied), message(2)])));
  expect(document.activeElement).toBe(screen.getByRole("button", { name: /^1 reply/ }));

  // A reply elsewhere while the focus sits on another control leaves it there.
  const other = screen.getByRole("button", { name: "Reply in thread" });
  act(() => other.focus());
  act(() => rerender(list([message(1, { ...replied, reply_count: 2 }), message(2), message(3, replied)])));
  expect(document.activeElement).toBe(other);
});
