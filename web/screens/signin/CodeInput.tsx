import { useEffect, useRef, type ClipboardEvent, type KeyboardEvent } from "react";

const BOXES = [0, 1, 2, 3, 4, 5];

export interface CodeInputProps {
  value: string;
  onChange: (code: string) => void;
  onComplete: (code: string) => void;
  disabled?: boolean;
}

/** Six one-digit boxes that behave as one field: typing moves on, Backspace moves back, a paste fills all. */
export function CodeInput({ value, onChange, onComplete, disabled = false }: CodeInputProps) {
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const focusBox = (i: number) => boxes.current[i]?.focus();

  useEffect(() => {
    if (value === "") focusBox(0);
  }, [value]);

  const setText = (text: string) => {
    const digits = text.replace(/\D/g, "").slice(0, 6);
    onChange(digits);
    focusBox(Math.min(digits.length, 5));
    if (digits.length === 6) onComplete(digits);
  };

  const typed = (i: number, text: string) => {
    const digits = text.replace(/\D/g, "");
    if (digits.length === 0) return;
    if (digits.length > 1) {
      setText(value.slice(0, i) + digits);
      return;
    }
    const cells = BOXES.map((k) => value[k] ?? "");
    cells[i] = digits;
    setText(cells.join("").slice(0, Math.max(i + 1, value.length)));
  };

  const keyDown = (i: number, e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Backspace") {
      e.preventDefault();
      if (value[i] !== undefined) {
        onChange(value.slice(0, i) + value.slice(i + 1));
      } else if (i > 0) {
        onChange(value.slice(0, i - 1) + value.slice(i));
        focusBox(i - 1);
      }
    } else if (e.key === "ArrowLeft" && i > 0) {
      e.preventDefault();
      focusBox(i - 1);
    } else if (e.key === "ArrowRight" && i < 5) {
      e.preventDefault();
      focusBox(i + 1);
    }
  };

  const paste = (e: ClipboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    setText(e.clipboardData.getData("text"));
  };

  return (
    <div className="code-input" role="group" aria-label="6-digit code">
      {BOXES.map((i) => (
        <input
          key={i}
          ref={(el) => {
            boxes.current[i] = el;
          }}
          value={value[i] ?? ""}
          inputMode="numeric"
          pattern="[0-9]*"
          aria-label={`Digit ${i + 1}`}
          autoComplete={i === 0 ? "one-time-code" : "off"}
          maxLength={i === 0 ? 6 : 1}
          autoFocus={i === 0}
          disabled={disabled}
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => typed(i, e.currentTarget.value)}
          onKeyDown={(e) => keyDown(i, e)}
          onPaste={paste}
        />
      ))}
    </div>
  );
}
