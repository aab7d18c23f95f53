import { useState } from 'react';
import { DateField, FormActions, ModalForm, MoneyField, SelectField, TextField } from '../../components/FormFields';
import { ErrorBox } from '../../components/ErrorBox';
import { Modal } from '../../components/Modal';
import { dateError } from '../../lib/dateInput';
import { formatDate, formatReais, localToday } from '../../lib/format';
import type { LedgerAccount } from '../../lib/ledger';
import { parseMoney } from '../../lib/numbers';
import type { TransferCandidate } from '../../services/contract';
import { AccountSelect } from '../transactions/AccountSelect';
import { RecurrencePicker } from '../transactions/RecurrencePicker';
import { CandidateSelect, transferCandidates } from '../transactions/TransferCandidates';
import type { ImportMode, NamedCategory, RowForm, RowType, WorkingRow } from './importRules';
import { applyForm, categoriesFor, formError, isIncoming, prefill } from './importRules';

const TYPES: [RowType, string][] = [
  ['income', 'Receita'],
  ['expense', 'Despesa'],
  ['transfer', 'Transferência'],
];

// "Classificar Transação": one statement row's type, amount, accounts,
// category, status, reconciliation and recurrence before the import.
export function RowDialog({
  row,
  mode,
  importAccountId,
  accounts,
  categories,
  onClose,
  onSave,
}: {
  row: WorkingRow;
  mode: ImportMode;
  importAccountId: string;
  accounts: readonly LedgerAccount[];
  categories: readonly NamedCategory[];
  onClose: () => void;
  onSave: (row: WorkingRow) => void;
}) {
  const [f, setF] = useState<RowForm>(() => prefill(row, importAccountId));
  const [error, setError] = useState<string | null>(null);
  const [candidates, setCandidates] = useState<TransferCandidate[]>([]);
  const set = (patch: Partial<RowForm>) => setF((old) => ({ ...old, ...patch }));
  const incoming = isIncoming(row);
  const transfer = f.type === 'transfer';
  const between = transfer && f.transferKind === 'between';
  const typed = parseMoney(f.amount);

  const readCandidates = async () =>
    setCandidates(await transferCandidates(incoming ? f.accountField : f.secondField, typed ?? 0, f.date));

  const submit = () => {
    const amount = typed === null ? null : typed / 100;
    const problem = formError(f, row, mode, amount, categories) ?? dateError(f.date);
    if (problem) return setError(problem);
    onSave(applyForm(row, f, amount as number, mode, categories));
  };

  const accountLabel = transfer ? (incoming ? 'Conta creditada' : 'Conta origem') : 'Conta';
  return (
    <Modal title="Classificar Transação" subtitle="Ajuste os dados antes de importar" onClose={onClose} testId="import-row-dialog">
      <ModalForm onSubmit={submit}>
        <div className="segmented type-buttons" role="radiogroup">
          {TYPES.filter(([t]) => t !== 'transfer' || accounts.length > 0).map(([t, label]) => (
            <button
              key={t}
              type="button"
              role="radio"
              aria-checked={f.type === t}
              className={f.type === t ? 'chip active' : 'chip'}
              data-type={t}
              onClick={() => set({ type: t, categoryId: '' })}
            >
              {label}
            </button>
          ))}
        </div>
        <p className="hint statement-ref" data-testid="statement-ref">
          Extrato: {row.memo || 'Sem descrição'} · {formatDate(row.date)} · {formatReais(row.amount)}
        </p>
        <MoneyField label="Valor (R$)" name="amount" value={f.amount} onChange={(amount) => set({ amount })} />
        <TextField label="Descrição" name="description" placeholder={row.memo} value={f.description} onChange={(description) => set({ description })} />
        <DateField label="Data" name="date" value={f.date} onChange={(date) => set({ date })} />
        <label className="field">
          {accountLabel}
          <AccountSelect name="account" accounts={accounts} value={f.accountField} onChange={(accountField) => set({ accountField })} placeholder="Selecione a conta..." />
        </label>
        <SelectField label="Status" name="status" value={f.status} onChange={(status) => set({ status: status as RowForm['status'] })}>
          <option value="confirmed">Confirmada</option>
          <option value="pending">Pendente</option>
          <option value="scheduled">Agendada</option>
        </SelectField>
        <SelectField label="Categoria" name="category" value={f.categoryId} onChange={(categoryId) => set({ categoryId })}>
          <option value="">Sem categoria</option>
          {categoriesFor(categories, f.type).map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </SelectField>
        {transfer && (
          <SelectField
            label="Tipo de transferência"
            name="transferKind"
            value={f.transferKind}
            onChange={(k) => set({ transferKind: k as RowForm['transferKind'], secondField: '', candidateId: '' })}
          >
            <option value="between">Entre contas</option>
            <option value="simple">Saída simples</option>
          </SelectField>
        )}
        {between && (
          <>
            <label className="field">
              {incoming ? 'Conta de origem' : 'Conta de destino'}
              <AccountSelect
                name="secondAccount"
                accounts={accounts}
                excludedId={f.accountField}
                value={f.secondField}
                onChange={(secondField) => set({ secondField, candidateId: '' })}
                placeholder={incoming ? 'Selecione a conta de origem' : 'Selecione a conta de destino'}
              />
            </label>
            <label className="check">
              <input
                type="checkbox"
                name="reconcile"
                checked={f.reconcile}
                onChange={(e) => {
                  set({ reconcile: e.target.checked });
                  if (e.target.checked) void readCandidates();
                }}
              />
              Conciliar com transação existente
            </label>
            {f.reconcile && (
              <CandidateSelect
                value={f.candidateId}
                candidates={candidates}
                onFocus={() => void readCandidates()}
                onChange={(candidateId) => set({ candidateId })}
              />
            )}
          </>
        )}
        <label className="check">
          <input type="checkbox" name="conciliated" checked={f.conciliated} onChange={(e) => set({ conciliated: e.target.checked })} />
          Conciliada
        </label>
        <p className="hint">Marque quando já foi lançada manualmente ou já foi importada.</p>
        <div className="field">
          Recorrência
          <RecurrencePicker value={f.recurrence} onChange={(recurrence) => set({ recurrence })} total={(typed ?? 0) / 100} today={localToday()} />
        </div>
        <ErrorBox text={error} />
        <FormActions onCancel={onClose} busy={false} submitText="Confirmar" testId="import-row-confirm" />
      </ModalForm>
    </Modal>
  );
}
