import type { ComponentPropsWithRef, MouseEvent } from "react";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "accent" | "danger-quiet";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends ComponentPropsWithRef<"button"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  busy?: boolean;
}

// A busy button takes no press, so a form cannot be sent twice while its request runs. It is marked
// unavailable rather than disabled: a disabled button loses the focus, and the keyboard would start again at
// the top of the window.
const swallow = (event: MouseEvent<HTMLButtonElement>) => {
  event.preventDefault();
  event.stopPropagation();
};

export function Button({
  variant = "secondary",
  size = "md",
  busy = false,
  className = "",
  type = "button",
  disabled,
  onClick,
  children,
  ...rest
}: ButtonProps) {
  const classes = ["btn", `btn-${variant}`, `btn-${size}`, busy ? "is-busy" : "", className].join(" ");
  return (
    <button
      {...rest}
      type={type}
      className={classes}
      disabled={busy ? false : disabled}
      aria-disabled={busy ? true : rest["aria-disabled"]}
      aria-busy={busy ? true : undefined}
      onClick={busy ? swallow : onClick}
    >
      {children}
    </button>
  );
}
