import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CodeInput } from "./CodeInput";

afterEach(cleanup);

function Harness({ initial = "", onComplete = () => {} }: { initial?: string; onComplete?: (c: string) => void }) {
  const [code, setCode] = useState(initial);
  return (
    <>
      <CodeInput value={code} onChange={setCode} onComplete={onComplete} />
      <output data-testid="code">{code}</output>
    </>
  );
}

const box = (n: number) => screen.getByRole("textbox", { name: `Digit ${n}` }) as HTMLInputElement;
const code = () => screen.getByTestId("code").textContent;
const focusedBox = () => Number((document.activeElement as HTMLElement).getAttribute("aria-label")?.slice(6));

describe("CodeInput", () => {
  it("is a labelled group of six boxes, the first taking a system-filled code", () => {
    render(<Harness />);
    expect(screen.getByRole("group", { name: "6-digit code" })).toBeInTheDocument();
    expect(box(1)).toHaveFocus();
    expect([box(1).maxLength, box(1).autocomplete]).toEqual([6, "one-time-code"]);
    for (const n of [2, 3, 4, 5, 6])
      expect([box(n).maxLength, box(n).getAttribute("autocomplete")]).toEqual([1, "off"]);
    expect(box(3).getAttribute("inputmode")).toBe("numeric");
    expect(box(3).getAttribute("pattern")).toBe("[0-9]*");
  });

  it("moves on as digits are typed and reports completion once", async () => {
    const done = vi.fn();
    const user = userEvent.setup();
    render(<Harness onComplete={done} />);
    await user.keyboard("12a3");
    expect(code()).toBe("123");
    expect(focusedBox()).toBe(4);
    await user.keyboard("456");
    expect(code()).toBe("123456");
    expect(focusedBox()).toBe(6);
    expect(done).toHaveBeenCalledTimes(1);
    expect(done).toHaveBeenCalledWith("123456");
  });

  it.each([
    // [digits present, box typed into, digit, resulting code, focused box]
    ["12", 5, "7", "127", 4],
    ["1234", 2, "9", "1934", 5],
    ["", 1, "5", "5", 2],
  ])("with %j, typing into box %d adds %s: %j, focus on box %d", (start, n, digit, result, focus) => {
    render(<Harness initial={start} />);
    fireEvent.change(box(n), { target: { value: digit } });
    expect(code()).toBe(result);
    expect(focusedBox()).toBe(focus);
  });

  it("a system-filled code in box 1 fills all boxes and completes", () => {
    const done = vi.fn();
    render(<Harness onComplete={done} />);
    fireEvent.change(box(1), { target: { value: "482913" } });
    expect([1, 2, 3, 4, 5, 6].map((n) => box(n).value).join("")).toBe("482913");
    expect(done).toHaveBeenCalledWith("482913");
  });

  it.each([
    // [digits present, box with focus, resulting code, focused box]
    ["123", 4, "12", 3],
    ["1234", 2, "134", 2],
    ["1", 1, "", 1],
    ["", 1, "", 1],
  ])("with %j, Backspace in box %d leaves %j and focuses box %d", (start, n, result, focus) => {
    const done = vi.fn();
    render(<Harness initial={start} onComplete={done} />);
    box(n).focus();
    fireEvent.keyDown(box(n), { key: "Backspace" });
    expect(code()).toBe(result);
    expect(focusedBox()).toBe(focus);
    expect(done).not.toHaveBeenCalled();
  });

  it("arrows move between boxes and stop at the ends", () => {
    render(<Harness initial="12" />);
    box(1).focus();
    fireEvent.keyDown(box(1), { key: "ArrowLeft" });
    expect(focusedBox()).toBe(1);
    fireEvent.keyDown(box(1), { key: "ArrowRight" });
    expect(focusedBox()).toBe(2);
    box(6).focus();
    fireEvent.keyDown(box(6), { key: "ArrowRight" });
    expect(focusedBox()).toBe(6);
    fireEvent.keyDown(box(6), { key: "ArrowLeft" });
    expect(focusedBox()).toBe(5);
    expect(code()).toBe("12");
  });

  it("a paste into any box replaces the code with its first six digits and completes at once", async () => {
    const done = vi.fn();
    const user = userEvent.setup();
    render(<Harness initial="99" onComplete={done} />);
    await user.click(box(4));
    await user.paste("code: 12 34 56 ok");
    expect(code()).toBe("123456");
    expect(focusedBox()).toBe(6);
    expect(done).toHaveBeenCalledTimes(1);
    expect(done).toHaveBeenCalledWith("123456");
  });

  it("a paste with fewer digits puts focus after the last one", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.paste("7-8");
    expect(code()).toBe("78");
    expect(focusedBox()).toBe(3);
  });

  it("empties to box 1 and can be disabled", () => {
    const { rerender } = render(<CodeInput value="123" onChange={() => {}} onComplete={() => {}} disabled />);
    expect(box(2)).toBeDisabled();
    rerender(<CodeInput value="" onChange={() => {}} onComplete={() => {}} />);
    expect(box(2)).toBeEnabled();
    expect(box(1)).toHaveFocus();
  });
});
