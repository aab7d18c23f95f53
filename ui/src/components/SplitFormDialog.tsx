import type { ReactNode } from 'react';
import { ErrorBox } from './ErrorBox';
import { FormActions, ModalForm } from './FormFields';
import { Modal } from './Modal';

// A wide creation dialog: the form's sections on the left, a live summary on
// the right, the error and the buttons below both.
export function SplitFormDialog({
  title,
  subtitle,
  testId,
  onClose,
  onSubmit,
  side,
  sideTestId,
  error,
  busy,
  submitText,
  submitTestId,
  children,
}: {
  title: string;
  subtitle: string;
  testId: string;
  onClose: () => void;
  onSubmit: () => void;
  side: ReactNode;
  sideTestId: string;
  error: string | null;
  busy: boolean;
  submitText: string;
  submitTestId: string;
  children: ReactNode;
}) {
  return (
    <Modal title={title} subtitle={subtitle} onClose={onClose} wide testId={testId}>
      <ModalForm onSubmit={onSubmit}>
        <div className="split-dialog">
          <div className="split-main">{children}</div>
          <aside className="split-side" data-testid={sideTestId}>
            {side}
          </aside>
        </div>
        <ErrorBox text={error} />
        <FormActions onCancel={onClose} busy={busy} submitText={submitText} testId={submitTestId} />
      </ModalForm>
    </Modal>
  );
}

// One button per kind, the chosen one pressed.
export function ChoiceGrid({
  choices,
  value,
  onChange,
}: {
  choices: readonly (readonly [string, string, string])[];
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <div className="choice-grid">
      {choices.map(([v, label, hint]) => (
        <button
          key={v}
          type="button"
          className={value === v ? 'choice active' : 'choice'}
          aria-pressed={value === v}
          onClick={() => onChange(v)}
        >
          <strong>{label}</strong>
          <span className="dim">{hint}</span>
        </button>
      ))}
    </div>
  );
}

// The free-text notes section closing a creation form.
export function NotesSection({
  label,
  value,
  onChange,
  placeholder,
}: {
  label?: string;
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
}) {
  return (
    <section className="form-section">
      <h3>Observacoes</h3>
      <label className="field">
        {label}
        <textarea
          aria-label={label ? undefined : 'Observacoes'}
          value={value}
          onChange={(e) => onChange(e.target.value)}
          placeholder={placeholder}
          rows={3}
        />
      </label>
    </section>
  );
}

export const trimOrNull = (t: string) => (t.trim() === '' ? null : t.trim());
