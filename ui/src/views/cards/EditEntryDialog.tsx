import { useState } from 'react';
import { ErrorBox } from '../../components/ErrorBox';
import { DateField, FormActions, ModalForm, MoneyField, TextField } from '../../components/FormFields';
import { Modal } from '../../components/Modal';
import { anticipatedTotal, baseDescription, scopeChoices } from '../../lib/cards';
import type { CardRow, Scope } from '../../lib/cards';
import { dateError } from '../../lib/dateInput';
import { formatCents } from '../../lib/format';
import { centsToInput, parseMoney } from '../../lib/numbers';
import { useRun } from '../../lib/useRun';
import { invoke } from '../../services';
import { CreditLinkBox, saveCreditLink, useCreditLink } from './CreditLink';
import { MonthStepper } from './MonthStepper';
import { CategorySelect, KindButtons, NotesField, useCardCategories } from './EntryFields';

const APPLY_TEXT: Record<Scope, [string, (r: CardRow) => string]> = {
  single: ['Apenas esta parcela', (r) => `Parcela ${r.installment_current} de ${r.installment_total}`],
  future: ['Esta e as próximas', (r) => `Parcelas ${r.installment_current} a ${r.installment_total}`],
  all: ['Todas da série', (r) => `${r.installment_total} parcelas no total`],
};
const DELETE_TEXT: Record<Scope, [string, (r: CardRow) => string]> = {
  single: ['Apenas esta parcela', (r) => `Remove somente a parcela ${r.installment_current}`],
  future: ['Esta e as próximas', (r) => `Remove parcelas ${r.installment_current} a ${r.installment_total}`],
  all: ['Todas da série', (r) => `Remove todas as ${r.installment_total} parcelas`],
};

function ScopeRadios({ row, texts, value, onChange }: { row: CardRow; texts: typeof APPLY_TEXT; value: Scope; onChange: (s: Scope) => void }) {
  return (
    <div className="scope-choices" role="radiogroup">
      {scopeChoices(row).map((s) => (
        <label key={s} className="scope-choice">
          <input type="radio" name="scope" checked={value === s} onChange={() => onChange(s)} />
          <span>
            <strong>{texts[s][0]}</strong>
            <small>{texts[s][1](row)}</small>
          </span>
        </label>
      ))}
    </div>
  );
}

// Editing one card entry (or its series), and deleting it by scope.
export function EditEntryDialog({
  row,
  month,
  running,
  startAtDelete,
  onClose,
  onSaved,
  onDelete,
}: {
  row: CardRow;
  month: string;
  running: number;
  startAtDelete: boolean;
  onClose: () => void;
  onSaved: () => void;
  onDelete: (scope: Scope) => Promise<void>;
}) {
  const installment = (row.installment_total ?? 0) > 1;
  const [confirming, setConfirming] = useState(startAtDelete);
  const [kind, setKind] = useState<'expense' | 'credit'>(row.amount_cents < 0 ? 'credit' : 'expense');
  const [amount, setAmount] = useState(centsToInput(Math.abs(row.amount_cents)));
  const [description, setDescription] = useState(installment ? baseDescription(row.description) : row.description);
  const [category, setCategory] = useState(row.category ?? '');
  const [date, setDate] = useState(row.date);
  const [target, setTarget] = useState(month);
  const [notes, setNotes] = useState(row.notes ?? '');
  const [scope, setScope] = useState<Scope>('single');
  const [deleteScope, setDeleteScope] = useState<Scope>('single');
  const [anticipate, setAnticipate] = useState(false);
  const categories = useCardCategories();
  const { busy, error, setError, run } = useRun();
  // The bank rows are looked up for the amount stored, and the first debit account.
  const link = useCreditLink(null, kind === 'credit' ? Math.abs(row.amount_cents) : 0, row.date);

  const cents = parseMoney(amount);
  const value = cents !== null && cents > 0 ? cents : 0;
  const canAnticipate = installment && kind === 'expense' && (row.installment_current ?? 0) < (row.installment_total ?? 0);
  const chooseScope = (s: Scope) => {
    setScope(s);
    if (s !== 'future') setAnticipate(false);
  };

  const submit = () => {
    if (!description.trim()) return setError('Descrição obrigatória');
    if (cents === null || cents <= 0) return setError('Valor inválido');
    const dErr = dateError(date);
    if (dErr) return setError(dErr);
    const ls = link.state;
    const linked = kind === 'credit' && ls.ticked;
    if (linked && ls.candidates.length > 0 && !ls.candidate && !ls.createNew) return setError('Selecione o lançamento a vincular');
    if (linked && ls.createNew) {
      const e = dateError(ls.debitDate);
      if (e) return setError(e);
    }
    void run(async () => {
      await invoke('update_card_transaction', {
        input: {
          id: row.id,
          description: description.trim(),
          category,
          amount_cents: kind === 'credit' ? -cents : cents,
          date,
          notes: notes.trim() || null,
          scope: installment ? scope : 'single',
          status: linked ? 'reconciled' : row.status,
          target_invoice_month: target || null,
          anticipate_installments: anticipate && scope === 'future',
        },
      });
      if (linked) await saveCreditLink(ls, row.id);
      onSaved();
    });
  };

  const header = (
    <span className="edit-head" data-testid="edit-head">
      {installment && `Parcela ${row.installment_current}/${row.installment_total} · `}
      Acumulado <b>{formatCents(running)}</b>
    </span>
  );

  if (confirming)
    return (
      <Modal title="Excluir lançamento" subtitle={row.description} onClose={onClose} testId="delete-entry-dialog">
        <div className="modal-form">
          <p>Tem certeza? Esta ação não pode ser desfeita.</p>
          {installment && <ScopeRadios row={row} texts={DELETE_TEXT} value={deleteScope} onChange={setDeleteScope} />}
          <ErrorBox text={error} />
          <footer className="modal-actions">
            <button type="button" className="ghost-button" onClick={() => (startAtDelete ? onClose() : setConfirming(false))}>
              Cancelar
            </button>
            <button
              type="button"
              className="danger-button"
              disabled={busy}
              onClick={() => void run(() => onDelete(installment ? deleteScope : 'single'))}
            >
              {busy ? 'Excluindo...' : installment ? 'Excluir parcelas' : 'Excluir'}
            </button>
          </footer>
        </div>
      </Modal>
    );

  return (
    <Modal title="Editar lançamento" subtitle={header} onClose={onClose} testId="edit-entry-dialog">
      <ModalForm onSubmit={submit}>
        {!installment && (
          <KindButtons
            kind={kind}
            onChange={(k) => {
              setKind(k);
              setCategory(k === 'credit' ? 'Estorno' : 'Outros');
            }}
          />
        )}
        <MoneyField label="Valor (R$)" name="amount" autoFocus value={amount} onChange={setAmount} />
        {kind === 'credit' && <p className="hint">Estorno, desconto ou pagamento — reduz o total da fatura</p>}
        <TextField
          label={installment ? <span>Descrição <small>(base, sem sufixo)</small></span> : 'Descrição'}
          name="description"
          value={description}
          onChange={setDescription}
        />
        <CategorySelect kind={kind} value={category} onChange={setCategory} categories={categories} />
        <div className="form-grid">
          <DateField
            label={installment ? <span>Data <small>(só esta)</small></span> : 'Data'}
            name="date"
            value={date}
            onChange={setDate}
            disabled={installment && scope !== 'single'}
          />
          <MonthStepper label="Fatura de destino" name="target" value={target} onChange={setTarget} />
        </div>
        {target !== month && (
          <p className="hint">
            Ao salvar, este lançamento será movido para a fatura escolhida.
            {installment && scope !== 'single' && ' As demais parcelas seguem a partir desse mês.'}
          </p>
        )}
        {canAnticipate && (
          <label className="check-line" data-testid="anticipate">
            <input
              type="checkbox"
              name="anticipate"
              checked={anticipate}
              onChange={(e) => {
                setAnticipate(e.target.checked);
                if (e.target.checked) {
                  setScope('future');
                  setTarget(month);
                }
              }}
            />
            <span>
              <strong>Antecipar parcelas futuras nesta fatura</strong>
              <small>
                Move parcelas {row.installment_current}/{row.installment_total} em diante para {target}.
                {value > 0 && ` Total previsto: ${formatCents(anticipatedTotal(row.installment_current ?? 1, row.installment_total ?? 1, value))}.`}
              </small>
            </span>
          </label>
        )}
        {kind === 'credit' && <CreditLinkBox link={link} amountCents={Math.abs(row.amount_cents)} onPickDescription={setDescription} />}
        <NotesField value={notes} onChange={setNotes} placeholder="..." />
        {installment && (
          <fieldset className="form-section">
            <p className="field-title">Aplicar em</p>
            <ScopeRadios row={row} texts={APPLY_TEXT} value={scope} onChange={chooseScope} />
          </fieldset>
        )}
        <p className="entry-preview">
          {kind === 'credit' ? '+' : '−'} {formatCents(value)}
        </p>
        <ErrorBox text={error} />
        <FormActions onCancel={onClose} busy={busy} submitText={busy ? 'Salvando...' : 'Salvar'} testId="save-edit">
          <button type="button" className="danger-button" onClick={() => setConfirming(true)}>
            Excluir
          </button>
        </FormActions>
      </ModalForm>
    </Modal>
  );
}
