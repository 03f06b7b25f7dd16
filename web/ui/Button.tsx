import type { ComponentPropsWithRef } from "react";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "accent" | "danger-quiet";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends ComponentPropsWithRef<"button"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  busy?: boolean;
}

/** A busy button is also disabled, so a form cannot be sent twice while its request runs. */
export function Button({
  variant = "secondary",
  size = "md",
  busy = false,
  className = "",
  type = "button",
  disabled,
  children,
  ...rest
}: ButtonProps) {
  const classes = ["btn", `btn-${variant}`, `btn-${size}`, busy ? "is-busy" : "", className].join(" ");
  return (
    <button {...rest} type={type} className={classes} disabled={busy || disabled} aria-busy={busy ? true : undefined}>
      {children}
    </button>
  );
}
