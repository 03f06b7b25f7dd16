import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notSentText, type DraftPlace } from "../../data/drafts";
import { ASSISTANT_CANDIDATE, type MentionCandidate } from "../../data/send";
import { dismissToast, useToasts } from "../../data/toasts";
import { useRestartHold } from "../../desktop/restartHold";
import {
  Composer,
  MENTION_HINT,
  SEND_FAILED_TEXT,
  SENDING_TEXT,
  type ComposerHandle,
  type ComposerProps,
} from "./Composer";

vi.mock("../../desktop/restartHold", () => ({ useRestartHold: vi.fn() }));

const PEOPLE: MentionCandidate[] = [
  ASSISTANT_CANDIDATE,
  { id: 12, label: "Ben Ortiz", handle: "Ben" },
  { id: 13, label: "Chloe Reyes", handle: "Chloe" },
];

let places = 0;
/** A place of its own for each composer, its session signed in unless told otherwise. */
function testPlace(fields: Partial<DraftPlace> = {}): DraftPlace {
  places += 1;
  return { key: `test|${places}`, where: "in #general", live: () => true, ...fields };
}

function setup(props: Partial<ComposerProps> = {}) {
  const onSend = vi.fn<ComposerProps["onSend"]>(async () => {});
  const ref = createRef<ComposerHandle>();
  const view = render(
    <Composer
      ref={ref}
      label="Message #general"
      placeholder="Message #general"
      onSend={onSend}
      mentionables={PEOPLE}
      vekNeedsMention={false}
      autoFocus
      place={testPlace()}
      {...props}
    />,
  );
  const field = view.getByRole("textbox", { name: "Message #general" }) as HTMLTextAreaElement;
  return { onSend: (props.onSend as typeof onSend | undefined) ?? onSend, ref, field, view, user: userEvent.setup() };
}

const sendButton = () => screen.getByRole("button", { name: "Send" });
const options = () => screen.queryAllByRole("option").map((o) => o.querySelector(".mention-name")?.textContent);

beforeEach(() => {
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: false, media: query }));
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => setTimeout(() => cb(0), 0));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("Composer mentions", () => {
  it("an @ at the start lists Vek first; Enter inserts his handle and a blank, with the caret after it", async () => {
    const { field, user } = setup();
    expect(field).toHaveFocus();
    await user.type(field, "@");
    expect(screen.getByRole("listbox", { name: "Mention someone" })).toBeInTheDocument();
    expect(options()).toEqual(["Vek", "Ben Ortiz", "Chloe Reyes"]);
    expect(screen.getAllByRole("option")[0]).toHaveAttribute("aria-selected", "true");
    expect(screen.getAllByRole("option")[0]).toHaveTextContent("Your AI teammate");
    await user.keyboard("{Enter}");
    expect(field.value).toBe("@Vek ");
    expect(screen.queryByRole("listbox")).toBeNull();
    await waitFor(() => expect(field.selectionStart).toBe(5));
  });

  it("matches any word of the name or the handle, moves with the arrows around both ends, inserts the first word", async () => {
    const { field, user } = setup();
    await user.type(field, "hi @re");
    expect(options()).toEqual(["Chloe Reyes"]);
    await user.clear(field);
    await user.type(field, "hi @");
    await user.keyboard("{ArrowUp}");
    expect(screen.getAllByRole("option")[2]).toHaveClass("is-active");
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(screen.getAllByRole("option")[1]).toHaveClass("is-active");
    await user.keyboard("{Tab}");
    expect(field.value).toBe("hi @Ben ");
  });

  it("opens no menu for an @ inside a word; Escape closes it and stops there", async () => {
    const { field, user } = setup();
    await user.type(field, "mail@v");
    expect(screen.queryByRole("listbox")).toBeNull();
    await user.clear(field);
    const outside = vi.fn();
    const escapes = (event: KeyboardEvent) => event.key === "Escape" && outside();
    window.addEventListener("keydown", escapes);
    await user.type(field, "@b");
    await user.keyboard("{Escape}");
    window.removeEventListener("keydown", escapes);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(outside).not.toHaveBeenCalled();
    expect(field.value).toBe("@b");
  });

  it("a mouse press on an entry inserts it and keeps the focus in the field", async () => {
    const { field, user } = setup();
    await user.type(field, "ask @ch");
    fireEvent.mouseDown(screen.getByRole("option", { name: /Chloe/ }));
    expect(field.value).toBe("ask @Chloe ");
    expect(field).toHaveFocus();
  });
});

describe("Composer sending", () => {
  it("Enter sends the trimmed text and clears the field; Shift+Enter makes a new line, Alt+Enter sends nothing", async () => {
    const { field, onSend, user } = setup();
    await user.type(field, "  hello{Shift>}{Enter}{/Shift}there{Alt>}{Enter}{/Alt}  ");
    expect(onSend).not.toHaveBeenCalled();
    expect(field.value).toMatch(/^ {2}hello\nthere\n? {2}$/);
    await user.keyboard("{Enter}");
    expect(onSend).toHaveBeenCalledWith(expect.stringMatching(/^hello\nthere$/), []);
    expect(field.value).toBe("");
    expect(field).toHaveFocus();
  });

  it("blanks only: Send is disabled and Enter does nothing; files alone can be sent", async () => {
    const { field, onSend, ref, user } = setup();
    await user.type(field, "   {Enter}");
    expect(onSend).not.toHaveBeenCalled();
    expect(sendButton()).toBeDisabled();
    const doc = new File(["abc"], "notes.txt", { type: "text/plain" });
    act(() => ref.current!.addFiles([doc]));
    expect(screen.getByRole("list", { name: "Attached files" })).toBeInTheDocument();
    expect(sendButton()).toBeEnabled();
    await user.click(sendButton());
    expect(onSend).toHaveBeenCalledWith("", [doc]);
    expect(screen.queryByRole("list", { name: "Attached files" })).toBeNull();
  });

  it("on a touch screen Enter makes a new line", async () => {
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: query === "(pointer: coarse)", media: query }));
    const { field, onSend, user } = setup();
    expect(field).not.toHaveFocus();
    await user.type(field, "one{Enter}two");
    expect(field.value).toBe("one\ntwo");
    expect(onSend).not.toHaveBeenCalled();
  });

  it("posts one send after another in the order written, each waiting for the one before", async () => {
    const started: string[] = [];
    const finish: (() => void)[] = [];
    const onSend = vi.fn((text: string) => {
      started.push(text);
      return new Promise<void>((resolve) => finish.push(resolve));
    });
    const { field, user } = setup({ onSend });
    for (const text of ["one", "two", "three"]) await user.type(field, `${text}{Enter}`);
    expect(started).toEqual(["one"]);
    expect(document.querySelector(".composer")).toHaveClass("is-sending");
    const hint = document.querySelector(".composer-hint")!;
    expect(hint).toHaveTextContent(SENDING_TEXT);
    await act(async () => finish[0]());
    expect(started).toEqual(["one", "two"]);
    await act(async () => finish[1]());
    await act(async () => finish[2]());
    expect(started).toEqual(["one", "two", "three"]);
    expect(document.querySelector(".composer")).not.toHaveClass("is-sending");
    expect(hint).toHaveTextContent("");
  });

  it("two queued sends that both fail both come back, in the order sent, before what was typed after them", async () => {
    const fail: ((error: Error) => void)[] = [];
    const onSend = vi.fn(() => new Promise<void>((_, reject) => fail.push(reject)));
    const { field, ref, user } = setup({ onSend });
    const plan = new File(["p"], "plan.txt", { type: "text/plain" });
    act(() => ref.current!.addFiles([plan]));
    await user.type(field, "first{Enter}");
    await user.type(field, "second{Enter}");
    await user.type(field, "third, still typing");
    await act(async () => fail[0](new Error("Could not reach Vek. Check your connection and try again.")));
    expect(field.value).toBe("first\n\nthird, still typing");
    expect(screen.getByRole("status")).toHaveTextContent("Could not reach Vek. Check your connection and try again.");
    expect(screen.getByRole("status")).toHaveClass("composer-notice", "is-error");
    expect(screen.getByRole("button", { name: "Remove plan.txt" })).toBeInTheDocument();
    // The second send goes after the first failed, and fails too.
    await waitFor(() => expect(fail).toHaveLength(2));
    await act(async () => fail[1](new Error("")));
    expect(field.value).toBe("first\n\nsecond\n\nthird, still typing");
    expect(screen.getByRole("status")).toHaveTextContent(SEND_FAILED_TEXT);
    await user.keyboard("{Enter}");
    expect(screen.queryByRole("status")).toBeNull();
    expect(onSend).toHaveBeenLastCalledWith("first\n\nsecond\n\nthird, still typing", [plan]);
  });

  it("a field that was edited after a text came back keeps the edit first; the next failure follows it", async () => {
    const fail: ((error: Error) => void)[] = [];
    const onSend = vi.fn(() => new Promise<void>((_, reject) => fail.push(reject)));
    const { field, user } = setup({ onSend });
    await user.type(field, "one{Enter}");
    await user.type(field, "two{Enter}");
    await act(async () => fail[0](new Error("")));
    expect(field.value).toBe("one");
    await user.type(field, " more");
    await waitFor(() => expect(fail).toHaveLength(2));
    await act(async () => fail[1](new Error("")));
    expect(field.value).toBe("two\n\none more");
  });
});

describe("Composer drafts that could not go out", () => {
  const shownToasts = () => {
    const { result, unmount } = renderHook(() => useToasts());
    unmount();
    return result.current;
  };
  afterEach(() => {
    for (const t of shownToasts()) dismissToast(t.id);
  });
  const toastTexts = () => shownToasts().map((t) => [t.tone, t.text]);

  function rejecting() {
    const fail: ((error: Error) => void)[] = [];
    const onSend = vi.fn(() => new Promise<void>((_, reject) => fail.push(reject)));
    return { fail, onSend };
  }

  it("sends that fail after their composer went away are back when it returns, and one toast says so", async () => {
    const { fail, onSend } = rejecting();
    const place = testPlace({ where: "in #design" });
    const first = setup({ onSend, place });
    await first.user.type(first.field, "the launch date moved{Enter}");
    await first.user.type(first.field, "to May{Enter}");
    first.view.unmount();
    await act(async () => fail[0](new Error("")));
    await waitFor(() => expect(fail).toHaveLength(2));
    await act(async () => fail[1](new Error("Vek's server had a problem. Try again in a moment.")));
    expect(toastTexts()).toEqual([["error", notSentText("in #design")]]);
    expect(notSentText("in #design")).toBe(
      "Your message in #design was not sent. It is back in the message box there.",
    );

    const back = setup({ onSend, place });
    expect(back.field.value).toBe("the launch date moved\n\nto May");
    expect(screen.getByRole("status")).toHaveTextContent("Vek's server had a problem. Try again in a moment.");
    // Taken into the field: a third composer of the place starts empty.
    back.view.unmount();
    expect(setup({ onSend, place }).field.value).toBe("");
  });

  it("a failure while its composer is shown needs no toast", async () => {
    const { fail, onSend } = rejecting();
    const { field, user } = setup({ onSend });
    await user.type(field, "hello{Enter}");
    await act(async () => fail[0](new Error("")));
    expect(field.value).toBe("hello");
    expect(toastTexts()).toEqual([]);
  });

  // The service refuses the token and the session ends; the send fails and the composer goes, in
  // either order. What comes back reads in the order it was written.
  it.each([
    ["the send fails, then the composer goes", false],
    ["the composer goes, then the send fails", true],
  ])(
    "signed out (%s): the typed text and the refused send wait for the same place, without a toast",
    async (_, goneFirst) => {
      const { fail, onSend } = rejecting();
      let signedIn = true;
      const place = testPlace({ live: () => signedIn });
      const before = setup({ onSend, place });
      await before.user.type(before.field, "refused{Enter}");
      await before.user.type(before.field, "typed after");
      signedIn = false;
      if (goneFirst) before.view.unmount();
      await act(async () => fail[0](new Error("Your session has ended.")));
      if (!goneFirst) before.view.unmount();
      expect(toastTexts()).toEqual([]);

      signedIn = true;
      const others = setup({ onSend, place: testPlace() });
      expect(others.field.value).toBe("");
      others.view.unmount();
      const again = setup({ onSend, place });
      expect(again.field.value).toBe("refused\n\ntyped after");
      expect(screen.getByRole("status")).toHaveTextContent(SEND_FAILED_TEXT);
    },
  );

  it("leaving for another conversation keeps nothing of what was typed", () => {
    const place = testPlace();
    const first = setup({ place });
    fireEvent.change(first.field, { target: { value: "half a thought" } });
    first.view.unmount();
    expect(setup({ place }).field.value).toBe("");
  });
});

describe("Composer files and hints", () => {
  it("ten attached disable the attach button; a further drop attaches nothing and names the file", () => {
    const { ref } = setup();
    const ten = Array.from({ length: 10 }, (_, i) => new File(["x"], `f${i}.txt`));
    act(() => ref.current!.addFiles(ten));
    expect(screen.getByRole("button", { name: "Attach files" })).toBeDisabled();
    act(() => ref.current!.addFiles([new File(["x"], "extra.txt")]));
    expect(screen.getAllByRole("listitem")).toHaveLength(10);
    expect(screen.getByRole("status")).toHaveTextContent("You can attach up to 10 files. extra.txt was left out.");
    fireEvent.click(screen.getByRole("button", { name: "Remove f3.txt" }));
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.queryByRole("button", { name: "Remove f3.txt" })).toBeNull();
    expect(screen.getByRole("button", { name: "Attach files" })).toBeEnabled();
  });

  it("the file picker adds its choice and is reset, so the same file can be chosen again", () => {
    setup();
    const picker = document.querySelector<HTMLInputElement>("input[type=file]")!;
    const doc = new File(["abc"], "plan.pdf", { type: "application/pdf" });
    fireEvent.change(picker, { target: { files: [doc] } });
    expect(screen.getByText("plan.pdf")).toBeInTheDocument();
    expect(picker.value).toBe("");
  });

  it("a pasted screenshot is attached under a name of its own, and pastes no text", () => {
    const { field } = setup();
    const shot = new File(["png"], "image.png", { type: "image/png" });
    const pasted = fireEvent.paste(field, { clipboardData: { files: [shot], types: ["Files"] } });
    expect(pasted).toBe(false);
    expect(screen.getByText(/^Pasted image .+\.png$/)).toBeInTheDocument();
  });

  it("in a channel, the hint shows for more than three characters without a mention of Vek", async () => {
    const { field, user } = setup({ vekNeedsMention: true });
    const hint = () => document.querySelector(".composer-hint")!.textContent;
    await user.type(field, " abc ");
    expect(hint()).toBe("");
    await user.type(field, "d");
    expect(hint()).toBe(MENTION_HINT);
    await user.type(field, " @vek");
    expect(hint()).toBe("");
  });

  it("holds a restart while it has text, files or a send in flight", async () => {
    let finish = () => {};
    const onSend = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { field, user } = setup({ onSend });
    const held = () => vi.mocked(useRestartHold).mock.lastCall?.[0];
    expect(held()).toBe(false);
    await user.type(field, "x");
    expect(held()).toBe(true);
    await user.keyboard("{Enter}");
    expect(held()).toBe(true);
    await act(async () => finish());
    expect(held()).toBe(false);
  });
});
