import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ASSISTANT_CANDIDATE, type MentionCandidate } from "../../data/send";
import { useRestartHold } from "../../desktop/restartHold";
import { Composer, MENTION_HINT, SEND_FAILED_TEXT, type ComposerHandle, type ComposerProps } from "./Composer";

vi.mock("../../desktop/restartHold", () => ({ useRestartHold: vi.fn() }));

const PEOPLE: MentionCandidate[] = [
  ASSISTANT_CANDIDATE,
  { id: 12, label: "Ben Ortiz", handle: "Ben" },
  { id: 13, label: "Chloe Reyes", handle: "Chloe" },
];

function setup(props: Partial<ComposerProps> = {}) {
  const onSend = vi.fn<ComposerProps["onSend"]>(async () => {});
  const ref = createRef<ComposerHandle>();
  render(
    <Composer
      ref={ref}
      label="Message #general"
      placeholder="Message #general"
      onSend={onSend}
      mentionables={PEOPLE}
      vekNeedsMention={false}
      autoFocus
      {...props}
    />,
  );
  const field = screen.getByRole("textbox", { name: "Message #general" }) as HTMLTextAreaElement;
  return { onSend: (props.onSend as typeof onSend | undefined) ?? onSend, ref, field, user: userEvent.setup() };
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
    await act(async () => finish[0]());
    expect(started).toEqual(["one", "two"]);
    await act(async () => finish[1]());
    await act(async () => finish[2]());
    expect(started).toEqual(["one", "two", "three"]);
    expect(document.querySelector(".composer")).not.toHaveClass("is-sending");
  });

  it("a failure shows its message and puts back only what the user has not replaced; later sends still go", async () => {
    const fail: ((error: Error) => void)[] = [];
    const onSend = vi.fn(() => new Promise<void>((_, reject) => fail.push(reject)));
    const { field, user } = setup({ onSend });
    await user.type(field, "first{Enter}");
    await user.type(field, "second draft");
    await act(async () => fail[0](new Error("You are offline. Check your connection.")));
    expect(field.value).toBe("second draft");
    expect(screen.getByRole("status")).toHaveTextContent("You are offline. Check your connection.");
    expect(screen.getByRole("status")).toHaveClass("composer-notice", "is-error");
    await user.keyboard("{Enter}");
    expect(screen.queryByRole("status")).toBeNull();
    expect(onSend).toHaveBeenCalledTimes(2);
    await act(async () => fail[1](new Error("")));
    expect(field.value).toBe("second draft");
    expect(screen.getByRole("status")).toHaveTextContent(SEND_FAILED_TEXT);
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
