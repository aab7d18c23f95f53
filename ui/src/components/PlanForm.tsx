import type { ReactNode } from 'react';

// The side form of the planning screens: a new item, or the one being edited
// with a way back to a new one.
export function PlanForm({
  testId,
  editing,
  title,
  hint,
  saving,
  onSave,
  onCancelEdit,
  children,
}: {
  testId: string;
  editing: boolean;
  title: string;
  hint: string;
  saving: boolean;
  onSave: () => void;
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
      <footer className="form-buttons">
        {editing && (
          <button type="button" className="ghost-button" onClick={onCancelEdit}>
            Cancelar
          </button>
        )}
        <button type="submit" className="primary-button" disabled={saving}>
          {saving ? 'Salvando...' : editing ? 'Salvar' : 'Criar'}
        </button>
      </footer>
    </form>
  );
}
