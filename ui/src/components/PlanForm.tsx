import type { ReactNode } from 'react';
import { ErrorBox } from './ErrorBox';
import { SubmitButton } from './FormFields';

// The side form of the planning screens: a new item, or the one being edited
// with a way back to a new one. A failed save's text shows above the buttons,
// where the user is.
export function PlanForm({
  testId,
  editing,
  title,
  hint,
  saving,
  error,
  onSave,
  onCancelEdit,
  children,
}: {
  testId: string;
  editing: boolean;
  title: string;
  hint: string;
  saving: boolean;
  error?: string | null;
  onSave: () => unknown;
  onCancelEdit: () => void;
  children: ReactNode;
}) {
  return (
    <form
      className="panel-block plan-form"
      data-testid={testId}
      onSubmit={(e) => {
        e.preventDefault();
        onSave();
      }}
    >
      <h2>{title}</h2>
      <p className="hint">{hint}</p>
      {children}
      <ErrorBox text={error} />
      <footer className="form-buttons">
        {editing && (
          <button type="button" className="ghost-button" onClick={onCancelEdit}>
            Cancelar
          </button>
        )}
        <SubmitButton busy={saving}>{saving ? 'Salvando...' : editing ? 'Salvar' : 'Criar'}</SubmitButton>
      </footer>
    </form>
  );
}
