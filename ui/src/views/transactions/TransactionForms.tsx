import type { Ref } from 'react';
import { useEffect, useRef, useState } from 'react';
import { ErrorBox } from '../../components/ErrorBox';
import { DateField, FormActions, ModalForm, MoneyField, SelectField, TextField } from '../../components/FormFields';
import { Modal } from '../../components/Modal';
import { localToday } from '../../lib/format';
import type { LedgerAccount, TxRow } from '../../lib/ledger';
import { defaultAccountId } from '../../lib/ledger';
import { dateError } from '../../lib/dateInput';
import { centsToInput, parseMoney, toCents } from '../../lib/numbers';
import type { Recurrence } from '../../lib/recurrence';
import { SINGLE, recurrenceFields } from '../../lib/recurrence';
import { useRun } from '../../lib/useRun';
import type { Category, TransferCandidate } from '../../services/contract';
import { AccountSelect } from './AccountSelect';
import { RecurrencePicker } from './RecurrencePicker';
import { CandidateSelect, transferCandidates } from './TransferCandidates';
import type { DeleteMode } from './transactionService';
import {
  convertToSeries,
  createSeries,
  createTransaction,
  deleteTransaction,
  updateSeries,
  updateTransaction,
} from './transactionService';

type Kind = 'income' | 'expense' | 'transfer';
type TransferKind = 'between' | 'simple';
type Status = 'confirmed' | 'pending' | 'scheduled';

// What the new form keeps from one opening to the next.
export interface NewFormMemory {
  type: Kind;
  amount: string;
  description: string;
  status: Status;
  categoryId: string;
  recurrence: Recurrence;
}

export const EMPTY_MEMORY: NewFormMemory = {
  type: 'expense',
  amount: '',
  description: '',
  status: 'confirmed',
  categoryId: '',
  recurrence: SINGLE,
};

// The fields both forms show, from the type to the category.
function CommonFields({
  accounts,
  categories,
  type,
  onType,
  amount,
  onAmount,
  amountRef,
  date,
  onDate,
  description,
  onDescription,
  accountLabel,
  accountPlaceholder,
  accountId,
  onAccount,
  status,
  onStatus,
  categoryId,
  onCategory,
}: {
  accounts: readonly LedgerAccount[];
  categories: readonly Category[];
  type: Kind;
  onType: (k: Kind) => void;
  amount: string;
  onAmount: (v: string) => void;
  amountRef?: Ref<HTMLInputElement>;
  date: string;
  onDate: (v: string) => void;
  description: string;
  onDescription: (v: string) => void;
  accountLabel: string;
  accountPlaceholder?: string;
  accountId: string;
  onAccount: (id: string) => void;
  status: Status;
  onStatus: (s: Status) => void;
  categoryId: string;
  onCategory: (id: string) => void;
}) {
  return (
    <>
      <SelectField label="Tipo" name="type" value={type} onChange={(v) => onType(v as Kind)}>
        <option value="income">Receita</option>
        <option value="expense">Despesa</option>
        <option value="transfer">Transferência</option>
      </SelectField>
      <div className="form-grid">
        <MoneyField label="Valor (R$)" ref={amountRef} name="amount" value={amount} onChange={onAmount} />
        <DateField label="Data" name="date" value={date} onChange={onDate} />
      </div>
      <TextField
        label="Descrição"
        name="description"
        placeholder="Ex: Supermercado, Salário..."
        value={description}
        onChange={onDescription}
      />
      <div className="form-grid">
        <label className="field">
          {accountLabel}
          <AccountSelect
            name="account"
            accounts={accounts}
            value={accountId}
            placeholder={accountPlaceholder}
            onChange={onAccount}
          />
        </label>
        <SelectField label="Status" name="status" value={status} onChange={(v) => onStatus(v as Status)}>
          <option value="confirmed">Confirmada</option>
          <option value="pending">Pendente</option>
          <option value="scheduled">Agendada</option>
        </SelectField>
      </div>
      <SelectField label="Categoria" name="category" value={categoryId} onChange={onCategory}>
        <option value="">Sem categoria</option>
        {categories
          .filter((c) => c.type === type || c.type === 'both')
          .map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
      </SelectField>
    </>
  );
}

function RecurrenceField(props: {
  value: Recurrence;
  onChange: (r: Recurrence) => void;
  today: string;
  total: number;
}) {
  return (
    <div className="field">
      Recorrência
      <RecurrencePicker {...props} />
    </div>
  );
}

function TransferFields({
  kind,
  onKind,
  accounts,
  source,
  destination,
  onDestination,
  onDestinationBlur,
}: {
  kind: TransferKind;
  onKind: (k: TransferKind) => void;
  accounts: readonly LedgerAccount[];
  source: string;
  destination: string;
  onDestination: (id: string) => void;
  onDestinationBlur?: () => void;
}) {
  return (
    <>
      <SelectField
        label="Tipo de transferência"
        name="transferKind"
        value={kind}
        onChange={(v) => onKind(v as TransferKind)}
      >
        <option value="between">Entre contas</option>
        <option value="simple">Saída simples</option>
      </SelectField>
      {kind === 'between' && (
        <label className="field">
          Conta de destino
          <AccountSelect
            name="destination"
            accounts={accounts}
            value={destination}
            excludedId={source}
            placeholder="Selecione a conta de destino"
            onChange={(id) => onDestination(id === source ? '' : id)}
            onBlur={onDestinationBlur}
          />
        </label>
      )}
    </>
  );
}

export interface NewFormProps {
  accounts: readonly LedgerAccount[];
  categories: readonly Category[];
  selectedAccountId: string | null;
  memory: NewFormMemory;
  onRemember: (m: NewFormMemory) => void;
  onClose: () => void;
  onSaved: () => void;
}

export function NewTransactionForm({
  accounts,
  categories,
  selectedAccountId,
  memory,
  onRemember,
  onClose,
  onSaved,
}: NewFormProps) {
  const [m, setM] = useState<NewFormMemory>(memory);
  // Read when the form opens, in the local calendar.
  const [today] = useState(localToday);
  const [date, setDate] = useState(today);
  const [accountId, setAccountId] = useState(() =>
    selectedAccountId && accounts.some((a) => a.id === selectedAccountId)
      ? selectedAccountId
      : (defaultAccountId(accounts) ?? ''),
  );
  const [transferKind, setTransferKind] = useState<TransferKind>('simple');
  const [destination, setDestination] = useState('');
  const [reconcile, setReconcile] = useState(false);
  const [candidates, setCandidates] = useState<TransferCandidate[]>([]);
  const [candidateId, setCandidateId] = useState('');
  const { busy, error, setError, run } = useRun();
  const amountRef = useRef<HTMLInputElement>(null);

  // The amount opens selected: typing replaces a remembered value.
  useEffect(() => {
    amountRef.current?.focus();
    amountRef.current?.select();
  }, []);
  // Opened (Ctrl+N) before the accounts arrived: pick once they do.
  useEffect(() => {
    if (!accountId && accounts.length) {
      const wanted = selectedAccountId && accounts.some((a) => a.id === selectedAccountId) ? selectedAccountId : null;
      setAccountId(wanted ?? defaultAccountId(accounts) ?? '');
    }
  }, [accountId, accounts, selectedAccountId]);

  const set = (p: Partial<NewFormMemory>) =>
    setM((old) => {
      const next = { ...old, ...p };
      onRemember(next);
      return next;
    });

  const between = m.type === 'transfer' && transferKind === 'between';
  const series = m.recurrence.type !== 'single';
  const cents = parseMoney(m.amount);
  const positive = cents !== null && cents > 0 ? cents : 0;

  const readCandidates = async () => setCandidates(await transferCandidates(destination, positive, date));

  const submit = async () => {
    if (!m.description.trim()) return setError('Descrição obrigatória');
    if (!accountId) return setError('Selecione uma conta');
    // Refused here too when it rounds to 0 cents ("0,001").
    if (positive <= 0) return setError('Valor inválido');
    const badDate = dateError(date);
    if (badDate) return setError(badDate);
    if (between && !destination) return setError('Selecione a conta de destino');
    await run(async () => {
      if (!series) {
        await createTransaction({
          account_id: accountId,
          transaction_type: m.type,
          amount_cents: positive,
          description: m.description.trim(),
          category: m.categoryId || 'cat-other',
          date,
          transfer_destination_account_id: between ? destination : null,
          reconcile_transaction_id: between && reconcile && candidateId ? candidateId : null,
          status: m.status,
        });
      } else {
        await createSeries({
          account_id: accountId,
          category_id: m.categoryId || null,
          type: m.type,
          amount: positive / 100,
          date,
          description: m.description.trim(),
          ...recurrenceFields(m.recurrence),
          transfer_destination_account_id: between ? destination : null,
          status: m.status,
        });
      }
      // A series is a deliberate choice: the next form starts as a single row.
      if (m.recurrence.type !== 'single') onRemember({ ...m, recurrence: SINGLE });
      onSaved();
    });
  };

  return (
    <Modal
      title="Nova Transação"
      subtitle="Registre uma receita, despesa ou transferência"
      onClose={onClose}
      wide
      testId="new-transaction-form"
    >
      <ModalForm onSubmit={submit}>
        <CommonFields
          accounts={accounts}
          categories={categories}
          type={m.type}
          onType={(type) => set({ type, categoryId: '' })}
          amount={m.amount}
          onAmount={(amount) => set({ amount })}
          amountRef={amountRef}
          date={date}
          onDate={setDate}
          description={m.description}
          onDescription={(description) => set({ description })}
          accountLabel={m.type === 'transfer' ? 'Conta origem' : 'Conta'}
          accountId={accountId}
          onAccount={(id) => {
            setAccountId(id);
            if (id === destination) setDestination('');
          }}
          status={m.status}
          onStatus={(status) => set({ status })}
          categoryId={m.categoryId}
          onCategory={(categoryId) => set({ categoryId })}
        />
        {m.type === 'transfer' && (
          <TransferFields
            kind={transferKind}
            onKind={setTransferKind}
            accounts={accounts}
            source={accountId}
            destination={destination}
            onDestination={(id) => {
              setDestination(id);
              setCandidateId('');
            }}
            onDestinationBlur={() => {
              if (reconcile) void readCandidates();
            }}
          />
        )}
        {between && !series && (
          <>
            <label className="check">
              <input
                type="checkbox"
                name="reconcile"
                checked={reconcile}
                onChange={(e) => {
                  setReconcile(e.target.checked);
                  if (e.target.checked) void readCandidates();
                }}
              />
              Conciliar com transação existente
            </label>
            {reconcile && (
              <CandidateSelect value={candidateId} candidates={candidates} onFocus={() => void readCandidates()} onChange={setCandidateId} />
            )}
          </>
        )}
        <RecurrenceField
          value={m.recurrence}
          today={today}
          total={positive / 100}
          onChange={(recurrence) => {
            set({ recurrence });
            if (recurrence.type !== 'single') setReconcile(false);
          }}
        />
        <ErrorBox text={error} />
        <FormActions
          onCancel={onClose}
          busy={busy}
          submitText={busy ? 'Salvando...' : series ? 'Criar recorrência' : 'Salvar'}
          testId="transaction-submit"
        />
      </ModalForm>
    </Modal>
  );
}

export interface EditFormProps {
  row: TxRow;
  accounts: readonly LedgerAccount[];
  categories: readonly Category[];
  loadedRows: readonly TxRow[];
  onClose: () => void;
  onSaved: () => void;
}

export function EditTransactionForm({ row, accounts, categories, loadedRows, onClose, onSaved }: EditFormProps) {
  const [type, setType] = useState<Kind>(row.type === 'income' || row.type === 'transfer' ? row.type : 'expense');
  const [amount, setAmount] = useState(() => centsToInput(toCents(row.amount)));
  const [date, setDate] = useState(row.date);
  const [description, setDescription] = useState(row.description ?? '');
  const [accountId, setAccountId] = useState(row.account_id ?? '');
  const [transferKind, setTransferKind] = useState<TransferKind>(
    row.transfer_destination_account_id ? 'between' : 'simple',
  );
  const [destination, setDestination] = useState(row.transfer_destination_account_id ?? '');
  const [categoryId, setCategoryId] = useState(row.category_id ?? '');
  const [status, setStatus] = useState<Status>(
    row.status === 'pending' || row.status === 'scheduled' ? row.status : 'confirmed',
  );
  const [recurrence, setRecurrence] = useState<Recurrence>(SINGLE);
  const [today] = useState(localToday);
  const [step, setStep] = useState<'form' | 'scope' | 'delete'>('form');
  const [mode, setMode] = useState<'single' | 'future'>('single');
  const [weekend, setWeekend] = useState(false);
  const [deleteMode, setDeleteMode] = useState<DeleteMode>('single');
  const { busy, error, setError, run: runCommand } = useRun();
  const groupId = row.recurrence_group_id ?? null;
  const between = type === 'transfer' && transferKind === 'between';
  const cents = parseMoney(amount);
  const positive = cents !== null && cents > 0 ? cents : 0;

  const record = () => ({
    id: row.id,
    account_id: accountId,
    category_id: categoryId || null,
    type,
    amount: positive / 100,
    date,
    description: description.trim(),
    status,
    transfer_destination_account_id: between ? destination : null,
  });

  const run = (work: () => Promise<void>) =>
    runCommand(async () => {
      await work();
      onSaved();
    });

  const save = () => {
    if (!description.trim()) return setError('Descrição obrigatória');
    if (positive <= 0) return setError('Valor inválido');
    const badDate = dateError(date);
    if (badDate) return setError(badDate);
    if (!accountId) return setError('Conta obrigatória');
    if (between && !destination) return setError('Selecione a conta de destino');
    if (groupId) {
      setError(null);
      setStep('scope');
      return;
    }
    if (recurrence.type !== 'single') {
      return void run(() => convertToSeries({ ...record(), ...recurrenceFields(recurrence) }));
    }
    void run(() => updateTransaction(record()));
  };

  // Asked only of a row in a series.
  const confirmScope = () => {
    if (!groupId) return;
    void run(() =>
      updateSeries({
        ...record(),
        group_id: groupId,
        mode,
        recurrence_adjust_weekend: mode === 'future' ? weekend : false,
      }),
    );
  };

  const remove = () => void run(() => deleteTransaction(row, deleteMode, loadedRows));

  return (
    <Modal
      title="Editar Transação"
      subtitle="Altere os dados da transação"
      onClose={onClose}
      wide
      testId="edit-transaction-form"
    >
      {step === 'scope' ? (
        <div className="modal-form" data-testid="edit-scope">
          <p>Aplicar edição em qual escopo?</p>
          <label className="check">
            <input type="radio" name="mode" checked={mode === 'single'} onChange={() => setMode('single')} />
            Apenas esta
          </label>
          <label className="check">
            <input type="radio" name="mode" checked={mode === 'future'} onChange={() => setMode('future')} />
            Esta e as próximas
          </label>
          {mode === 'future' && (
            <label className="check">
              <input type="checkbox" name="weekend" checked={weekend} onChange={(e) => setWeekend(e.target.checked)} />
              Antecipar para sexta quando cair no fim de semana
            </label>
          )}
          <ErrorBox text={error} />
          <footer className="modal-actions">
            <button type="button" className="ghost-button" onClick={() => setStep('form')}>
              Voltar
            </button>
            <button type="button" className="primary-button" disabled={busy} onClick={confirmScope}>
              {busy ? 'Salvando...' : 'Confirmar'}
            </button>
          </footer>
        </div>
      ) : (
        <ModalForm onSubmit={save}>
          <CommonFields
            accounts={accounts}
            categories={categories}
            type={type}
            onType={(t) => {
              setType(t);
              setCategoryId('');
            }}
            amount={amount}
            onAmount={setAmount}
            date={date}
            onDate={setDate}
            description={description}
            onDescription={setDescription}
            accountLabel="Conta"
            accountPlaceholder=""
            accountId={accountId}
            onAccount={(id) => {
              setAccountId(id);
              if (id === destination) setDestination('');
            }}
            status={status}
            onStatus={setStatus}
            categoryId={categoryId}
            onCategory={setCategoryId}
          />
          {type === 'transfer' && (
            <TransferFields
              kind={transferKind}
              onKind={setTransferKind}
              accounts={accounts}
              source={accountId}
              destination={destination}
              onDestination={setDestination}
            />
          )}
          {groupId ? (
            <p className="hint">Esta é uma transação recorrente</p>
          ) : (
            <RecurrenceField
              value={recurrence}
              onChange={setRecurrence}
              today={today}
              total={positive / 100}
            />
          )}
          {step === 'delete' && (
            <div className="confirm-box" data-testid="delete-confirm">
              <p>Tem certeza? Esta ação não pode ser desfeita.</p>
              {groupId && (
                <select
                  name="deleteMode"
                  value={deleteMode}
                  onChange={(e) => setDeleteMode(e.target.value as DeleteMode)}
                >
                  <option value="single">Apenas esta</option>
                  <option value="future">Esta e as próximas</option>
                  <option value="all">Todas da série</option>
                </select>
              )}
              <div className="modal-actions">
                <button type="button" className="ghost-button" onClick={() => setStep('form')}>
                  Cancelar
                </button>
                <button type="button" className="danger-button" disabled={busy} onClick={remove}>
                  {busy ? 'Excluindo...' : 'Excluir mesmo assim'}
                </button>
              </div>
            </div>
          )}
          <ErrorBox text={error} />
          <FormActions
            onCancel={onClose}
            busy={busy}
            submitText={busy ? 'Salvando...' : 'Salvar'}
            testId="transaction-submit"
          >
            {step !== 'delete' && (
              <button type="button" className="danger-button left" onClick={() => setStep('delete')}>
                Excluir
              </button>
            )}
          </FormActions>
        </ModalForm>
      )}
    </Modal>
  );
}
