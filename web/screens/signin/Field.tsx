import type { ReactNode } from "react";

export function Field({
  label,
  id,
  help,
  children,
}: {
  label: string;
  id: string;
  help?: string;
  children: ReactNode;
}) {
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      {children}
      {help && <p className="field-help">{help}</p>}
    </div>
  );
}

/** The e-mail address field the sign-in forms share. */
export function EmailField({
  label,
  id,
  value,
  onChange,
  autoFocus,
  required,
}: {
  label: string;
  id: string;
  value: string;
  onChange: (value: string) => void;
  autoFocus?: boolean;
  required?: boolean;
}) {
  return (
    <Field label={label} id={id}>
      <input
        id={id}
        type="email"
        inputMode="email"
        autoComplete="email"
        autoFocus={autoFocus}
        required={required}
        placeholder="you@company.com"
        value={value}
        onChange={(e) => onChange(e.currentTarget.value)}
      />
    </Field>
  );
}
