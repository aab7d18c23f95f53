import type { ComponentProps, ReactNode } from 'react';
import { DATE_PLACEHOLDER, dateText, dateValue } from '../lib/dateInput';

type InputProps = Omit<ComponentProps<'input'>, 'value' | 'onChange'> & {
  label: ReactNode;
  value: string;
  onChange: (value: string) => void;
};

// A labelled input of a dialog form: the label's text, then the input, inside one label.
export function TextField({ label, onChange, ...input }: InputProps) {
  return (
    <label className="field">
      {label}
      <input {...input} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

// An amount in reais as typed ("1.234,56"); the form reads it with
// parseMoney when it is sent and refuses it there with its own text.
export function MoneyField(props: InputProps) {
  return <TextField type="text" inputMode="decimal" autoComplete="off" placeholder="0,00" {...props} />;
}

// A date typed as dd/mm/aaaa, the slashes put in by the field. `value` is
// YYYY-MM-DD once the text is a real day, else the text as typed, so a form
// checks it with dateError before sending (the web view's own date field
// follows the system locale and can look full while it is empty).
export function DateField({ value, onChange, ...props }: InputProps) {
  return (
    <TextField
      type="text"
      inputMode="numeric"
      autoComplete="off"
      placeholder={DATE_PLACEHOLDER}
      maxLength={10}
      {...props}
      value={dateText(value)}
      onChange={(text) => onChange(dateValue(text))}
    />
  );
}

type SelectProps = Omit<ComponentProps<'select'>, 'value' | 'onChange'> & {
  label: ReactNode;
  value: string;
  onChange: (value: string) => void;
};

export function SelectField({ label, onChange, children, ...select }: SelectProps) {
  return (
    <label className="field">
      {label}
      <select {...select} onChange={(e) => onChange(e.target.value)}>
        {children}
      </select>
    </label>
  );
}

// The options of a fixed list of [value, text] pairs.
export function Options({ list }: { list: readonly (readonly [string, string])[] }) {
  return list.map(([v, l]) => (
    <option key={v} value={v}>
      {l}
    </option>
  ));
}

// A refused field: brought to the middle of its scroll area with its label
// (the text about it shows right under it), then focused.
export function focusField(field: HTMLElement | null | undefined): void {
  if (!field) return;
  (field.closest('label, .field') ?? field).scrollIntoView?.({ block: 'center' });
  field.focus({ preventScroll: true });
}

// The submit button of a form: disabled while its save runs, and the second
// click of a double click is no second submit (a quick save may be over by
// then, and the form already reset for a new item).
export function SubmitButton({
  busy,
  testId,
  className = 'primary-button',
  children,
}: {
  busy: boolean;
  testId?: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="submit"
      className={className}
      disabled={busy}
      data-testid={testId}
      onClick={(e) => {
        if (e.detail > 1) e.preventDefault();
      }}
    >
      {children}
    </button>
  );
}

// A dialog's form: Enter or the submit button sends it, never the page.
export function ModalForm({ onSubmit, children }: { onSubmit: () => unknown; children: ReactNode }) {
  return (
    <form
      className="modal-form"
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit();
      }}
    >
      {children}
    </form>
  );
}

// Cancelar and the submit button; `children` go before them (a delete button).
export function FormActions({
  onCancel,
  busy,
  submitText,
  testId,
  children,
}: {
  onCancel: () => void;
  busy: boolean;
  submitText: string;
  testId?: string;
  children?: ReactNode;
}) {
  return (
    <footer className="modal-actions">
      {children}
      <button type="button" className="ghost-button" onClick={onCancel}>
        Cancelar
      </button>
      <SubmitButton busy={busy} testId={testId}>
        {submitText}
      </SubmitButton>
    </footer>
  );
}
