import { useEffect, useState } from 'react';
import { ClampedNumberInput } from '../../components/ClampedNumberInput';
import { ErrorBox } from '../../components/ErrorBox';
import {
  DateField,
  FormActions,
  ModalForm,
  MoneyField,
  Options,
  SelectField,
  TextField,
} from '../../components/FormFields';
import { Modal } from '../../components/Modal';
import {
  CARD_BRANDS,
  NEW_ACCOUNT_TYPES,
  clampDay,
  createAccountInput,
  isCardType,
  needsOpeningTx,
  openingBalanceTx,
  withCardFields,
} from '../../lib/accounts';
import { BANKS, SWATCH_COLORS } from '../../lib/banks';
import { dateError } from '../../lib/dateInput';
import { parseMoney } from '../../lib/numbers';
import { useRun } from '../../lib/useRun';
import { invoke } from '../../services';
import type { Account as StoredAccount } from '../../services/contract';
import { cloudCopy } from '../../services/cloudCopy';
import { createTransaction } from '../transactions/transactionService';
import type { AccountService } from './accountService';

export function BankSelect({
  value,
  onChange,
  none = 'Selecionar banco...',
}: {
  value: string;
  onChange: (slug: string) => void;
  none?: string;
}) {
  return (
    <select name="bank" value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">{none}</option>
      {BANKS.map((b) => (
        <option key={b.slug} value={b.slug}>
          {b.name}
        </option>
      ))}
    </select>
  );
}

export function Swatches({ value, onChange }: { value: string; onChange: (c: string) => void }) {
  return (
    <div className="swatches" role="radiogroup">
      {SWATCH_COLORS.map((c) => (
        <button
          key={c}
          type="button"
          role="radio"
          aria-checked={value === c}
          aria-label={c}
          className={value === c ? 'swatch selected' : 'swatch'}
          style={{ background: c }}
          onClick={() => onChange(c)}
        />
      ))}
    </div>
  );
}

export interface CardFields {
  brand: string;
  lastFour: string;
  limit: string;
  closingDay: number;
  dueDay: number;
  linkedAccountId: string;
}

export const DEFAULT_CARD_FIELDS: CardFields = {
  brand: 'visa',
  lastFour: '',
  limit: '0',
  closingDay: 1,
  dueDay: 10,
  linkedAccountId: '',
};

// A day of the month, 1 to 31.
function DayField({
  label,
  name,
  value,
  onChange,
}: {
  label: string;
  name: string;
  value: number;
  onChange: (day: number) => void;
}) {
  return (
    <label className="field">
      {label}
      <ClampedNumberInput name={name} min={1} max={31} value={value} clamp={clampDay} onChange={onChange} />
    </label>
  );
}

export function CardSection({
  fields,
  onChange,
  debitAccounts,
  labels,
}: {
  fields: CardFields;
  onChange: (f: CardFields) => void;
  debitAccounts: StoredAccount[];
  labels: { title: string; number: string; last: string; limit: string; debit: string };
}) {
  const set = (p: Partial<CardFields>) => onChange({ ...fields, ...p });
  return (
    <fieldset className="form-section">
      <legend>{labels.title}</legend>
      <SelectField label="Bandeira" name="brand" value={fields.brand} onChange={(brand) => set({ brand })}>
        <Options list={CARD_BRANDS} />
      </SelectField>
      <TextField
        label={
          <span>
            {labels.number} <small>{labels.last}</small>
          </span>
        }
        name="lastFour"
        inputMode="numeric"
        placeholder="1234"
        value={fields.lastFour}
        onChange={(v) => set({ lastFour: v.replace(/\D/g, '').slice(0, 4) })}
      />
      <MoneyField label={labels.limit} name="limit" value={fields.limit} onChange={(limit) => set({ limit })} />
      <div className="form-grid">
        <DayField
          label="Dia de fechamento"
          name="closingDay"
          value={fields.closingDay}
          onChange={(closingDay) => set({ closingDay })}
        />
        <DayField label="Dia de vencimento" name="dueDay" value={fields.dueDay} onChange={(dueDay) => set({ dueDay })} />
      </div>
      <SelectField
        label={
          <span>
            {labels.debit} <small>(opcional)</small>
          </span>
        }
        name="linkedAccount"
        value={fields.linkedAccountId}
        onChange={(linkedAccountId) => set({ linkedAccountId })}
      >
        <option value="">Nenhuma (definir depois)</option>
        {debitAccounts.map((a) => (
          <option key={a.id} value={a.id}>
            {a.name}
          </option>
        ))}
      </SelectField>
    </fieldset>
  );
}

export function cardInput(name: string, color: string, bankSlug: string, f: CardFields) {
  const lastFour = f.lastFour.trim();
  return {
    name: name.trim(),
    last_four: lastFour === '' ? null : lastFour,
    brand: f.brand,
    color,
    credit_limit_cents: parseMoney(f.limit) ?? 0,
    closing_day: f.closingDay,
    due_day: f.dueDay,
    linked_account_id: f.linkedAccountId || null,
    bank_slug: bankSlug || null,
  };
}

export const limitInvalid = (text: string) => {
  const cents = parseMoney(text);
  return cents === null || cents < 0;
};

// The accounts a card may be paid from.
export async function readDebitAccounts(excludeId?: string): Promise<StoredAccount[]> {
  try {
    const list = await invoke('get_accounts');
    return (Array.isArray(list) ? list : []).filter((a) => !isCardType(a) && a.id !== excludeId);
  } catch {
    return [];
  }
}

export function NewAccountDialog({ service, onClose }: { service: AccountService; onClose: () => void }) {
  const [name, setName] = useState('');
  const [bank, setBank] = useState('');
  const [type, setType] = useState('checking');
  const [color, setColor] = useState<string>(SWATCH_COLORS[0]);
  const [balance, setBalance] = useState('0');
  const [balanceDate, setBalanceDate] = useState('');
  const [card, setCard] = useState<CardFields>(DEFAULT_CARD_FIELDS);
  const [debitAccounts, setDebitAccounts] = useState<StoredAccount[]>([]);
  const { busy, error, setError, run } = useRun();
  const isCard = type === 'credit_card';

  useEffect(() => {
    if (isCard) void readDebitAccounts().then(setDebitAccounts);
  }, [isCard]);

  const submit = async () => {
    if (!name.trim()) return setError('Nome é obrigatório');
    const cents = parseMoney(balance);
    if (cents === null) return setError('Saldo inválido');
    const saldo = cents / 100;
    const badDate = isCard ? null : dateError(balanceDate, true);
    if (badDate) return setError(badDate);
    if (isCard && limitInvalid(card.limit)) return setError('Limite inválido');
    await run(async () => {
      const form = { name, type, balance: saldo, balanceDate: isCard ? '' : balanceDate, color, bankSlug: bank };
      const account = await service.create(createAccountInput(form));
      if (needsOpeningTx(form)) {
        await createTransaction(openingBalanceTx(account.id, saldo, balanceDate));
        await service.reload();
      }
      if (isCard) {
        const created = await invoke('create_card', {
          input: cardInput(name, color, bank, card),
        });
        cloudCopy().upload('cards', created.id, created);
        cloudCopy().upload('accounts', account.id, withCardFields(account, created));
        await service.reload();
      }
      onClose();
    });
  };

  return (
    <Modal title="Nova conta" subtitle="Preencha os detalhes da conta" onClose={onClose} testId="new-account-dialog">
      <ModalForm onSubmit={submit}>
        <TextField
          label="Nome da conta"
          name="name"
          autoFocus
          placeholder="Ex: Nubank, Itaú, Carteira..."
          value={name}
          onChange={setName}
        />
        <label className="field">
          Banco
          <BankSelect value={bank} onChange={setBank} />
        </label>
        <SelectField label="Tipo" name="type" value={type} onChange={setType}>
          <Options list={NEW_ACCOUNT_TYPES} />
        </SelectField>
        <div className="field">
          Cor de identificação
          <Swatches value={color} onChange={setColor} />
        </div>
        {!isCard ? (
          <div className="form-grid">
            <MoneyField label="Saldo inicial (R$)" name="balance" value={balance} onChange={setBalance} />
            <DateField
              label={
                <span>
                  Data do saldo <small>(opcional)</small>
                </span>
              }
              name="balanceDate"
              value={balanceDate}
              onChange={setBalanceDate}
            />
          </div>
        ) : (
          <>
            <CardSection
              fields={card}
              onChange={setCard}
              debitAccounts={debitAccounts}
              labels={{
                title: 'Dados do cartão',
                number: 'Número do cartão',
                last: '(4 últimos)',
                limit: 'Limite de crédito (R$)',
                debit: 'Conta para débito',
              }}
            />
            <p className="hint">Conta debitada ao pagar a fatura</p>
          </>
        )}
        <ErrorBox text={error} />
        <FormActions
          onCancel={onClose}
          busy={busy}
          submitText={busy ? 'Criando...' : isCard ? 'Criar conta + cartão' : 'Criar conta'}
          testId="new-account-submit"
        />
      </ModalForm>
    </Modal>
  );
}
