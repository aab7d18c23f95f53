import { useEffect, useState } from 'react';
import { BankLogo } from '../../components/BankLogo';
import { ErrorBox } from '../../components/ErrorBox';
import { DateField, FormActions, ModalForm, MoneyField, Options, SelectField, TextField } from '../../components/FormFields';
import { Modal } from '../../components/Modal';
import type { Account } from '../../lib/accounts';
import { TYPE_LABELS, isCardType, openingBalanceTx, patrimonySubtype, withCardFields } from '../../lib/accounts';
import { errorText } from '../../lib/errorText';
import { localToday } from '../../lib/format';
import { dateError } from '../../lib/dateInput';
import { parseMoney } from '../../lib/numbers';
import { useRun } from '../../lib/useRun';
import { invoke } from '../../services';
import type { Card, Account as StoredAccount } from '../../services/contract';
import { cloudCopy } from '../../services/cloudCopy';
import { AccountValue } from './AccountValue';
import { createTransaction } from '../transactions/transactionService';
import type { AccountService } from './accountService';
import type { CardFields } from './NewAccountDialog';
import {
  BankSelect,
  CardSection,
  DEFAULT_CARD_FIELDS,
  Swatches,
  cardInput,
  limitInvalid,
  readDebitAccounts,
} from './NewAccountDialog';
import { PATRIMONY_NOTE } from './SubAccountDialog';

const DETAIL_TYPE_LABELS: Record<string, string> = {
  ...TYPE_LABELS,
  credit: 'Cartão de Crédito',
  credit_card: 'Conta Cartao',
};

const ROOT_TYPES: [string, string][] = [
  ['checking', 'Conta Corrente'],
  ['savings', 'Poupança'],
  ['digital', 'Conta Digital'],
  ['cash', 'Dinheiro'],
  ['investment', 'Investimento'],
  ['credit', 'Cartao (legado)'],
  ['credit_card', 'Conta Cartao'],
];

export function AccountDetailsDialog({
  account,
  service,
  onClose,
}: {
  account: Account;
  service: AccountService;
  onClose: () => void;
}) {
  const isSub = !!account.parent_account_id;
  const [tab, setTab] = useState<'edit' | 'reference'>('edit');
  const [name, setName] = useState(account.name);
  const [bank, setBank] = useState(account.bank_slug ?? '');
  const [type, setType] = useState(account.type);
  const [subtype, setSubtype] = useState(account.account_subtype);
  const [color, setColor] = useState(account.color || '#a3e635');
  const [card, setCard] = useState<CardFields>(DEFAULT_CARD_FIELDS);
  const [matchedCard, setMatchedCard] = useState<Card | null>(null);
  const [debitAccounts, setDebitAccounts] = useState<StoredAccount[]>([]);
  const [saveState, setSaveState] = useState<'idle' | 'saving' | 'saved'>('idle');
  const [error, setError] = useState<string | null>(null);
  const [refValue, setRefValue] = useState('');
  const [refDate, setRefDate] = useState(localToday);
  const { busy: refBusy, error: refError, setError: setRefError, run: runReference } = useRun();
  const [refDone, setRefDone] = useState(false);
  const isCard = type === 'credit_card';

  useEffect(() => {
    if (!isCard) return;
    let live = true;
    void (async () => {
      const debit = await readDebitAccounts(account.id);
      let cards: Card[] = [];
      try {
        const list = await invoke('get_cards');
        cards = Array.isArray(list) ? list : [];
      } catch {
        cards = [];
      }
      if (!live) return;
      setDebitAccounts(debit);
      const match = cards.find((c) => c.name === account.name) ?? null;
      setMatchedCard(match);
      if (match) {
        setCard({
          brand: String(match.brand ?? 'visa'),
          lastFour: String(match.last_four ?? ''),
          limit: String(Number(match.credit_limit_cents ?? 0) / 100),
          closingDay: Number(match.closing_day ?? 1),
          dueDay: Number(match.due_day ?? 10),
          linkedAccountId: String(match.linked_account_id ?? ''),
        });
        if (typeof match.bank_slug === 'string' && match.bank_slug) setBank(match.bank_slug);
      }
    })();
    return () => {
      live = false;
    };
  }, [isCard, account.id, account.name]);

  const save = async () => {
    if (!name.trim()) return setError('Nome obrigatório');
    if (isCard && limitInvalid(card.limit)) return setError('Limite invalido');
    setError(null);
    setSaveState('saving');
    try {
      const updated = await service.update({
        id: account.id,
        name: name.trim(),
        color,
        bank_slug: bank || null,
        type,
        account_subtype: isSub ? subtype : type === 'savings' ? 'savings' : 'checking',
      });
      if (isCard) {
        const input = { ...cardInput(name, color, bank, card), credit_account_id: account.id };
        const saved = matchedCard
          ? await invoke('update_card', { input: { id: matchedCard.id, ...input } })
          : await invoke('create_card', { input });
        setMatchedCard(saved);
        cloudCopy().upload('cards', saved.id, saved);
        cloudCopy().upload('accounts', account.id, withCardFields(updated, saved));
        await service.reload();
      }
      setSaveState('saved');
    } catch (e) {
      setError(errorText(e));
      setSaveState('idle');
    }
  };

  const registerReference = async () => {
    const cents = parseMoney(refValue);
    if (cents === null) return setRefError('Valor invalido');
    const value = cents / 100;
    if (!refDate) return setRefError('Data obrigatoria');
    const badDate = dateError(refDate);
    if (badDate) return setRefError(badDate);
    await runReference(async () => {
      if (value !== 0) {
        await createTransaction(openingBalanceTx(account.id, value, refDate));
      }
      const updated = await invoke('update_account_balance_reference', {
        input: { id: account.id, balance_reference_cents: cents, balance_reference_date: refDate },
      });
      cloudCopy().upload('accounts', updated.id, updated);
      await service.reload();
      setRefDone(true);
    });
  };

  return (
    <Modal
      title="Detalhes da conta"
      subtitle="Edite identificacao, banco e ajustes de saldo"
      onClose={onClose}
      wide
      testId="account-details-dialog"
    >
      <div className="account-detail-head">
        <BankLogo slug={account.bank_slug} initial={account.name} size={40} />
        <div>
          <strong>{account.name}</strong>
          <span className="dim">{DETAIL_TYPE_LABELS[account.type] ?? account.type}</span>
        </div>
        <div className="account-detail-value">
          <span className="dim">{isCardType(account) ? 'Fatura atual' : 'Saldo'}</span>
          <AccountValue account={account} />
        </div>
      </div>
      <div className="tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'edit'} onClick={() => setTab('edit')}>
          Editar conta
        </button>
        <button type="button" role="tab" aria-selected={tab === 'reference'} onClick={() => setTab('reference')}>
          Saldo anterior
        </button>
      </div>
      {tab === 'edit' ? (
        <ModalForm onSubmit={save}>
          <TextField label="Nome da conta" name="name" value={name} onChange={setName} />
          <label className="field">
            Banco
            <BankSelect value={bank} onChange={setBank} none="Sem logo de banco" />
          </label>
          {isSub ? (
            <>
              <SelectField label="Tipo da subconta" name="subtype" value={subtype} onChange={setSubtype}>
                <option value="savings">Poupança</option>
                <option value="capitalization">Capitalização</option>
                <option value="quota">Cotas/Consorcio</option>
              </SelectField>
              {patrimonySubtype(subtype) && <p className="hint">{PATRIMONY_NOTE}</p>}
            </>
          ) : (
            <SelectField
              label="Tipo"
              name="type"
              value={type}
              onChange={(t) => {
                setType(t);
                setSubtype(t === 'savings' ? 'savings' : 'checking');
              }}
            >
              <Options list={ROOT_TYPES} />
            </SelectField>
          )}
          <div className="field">
            Cor de identificacao
            <Swatches value={color} onChange={setColor} />
          </div>
          {isCard && (
            <>
              <CardSection
                fields={card}
                onChange={setCard}
                debitAccounts={debitAccounts}
                labels={{
                  title: 'Dados do cartao',
                  number: 'Numero do cartao',
                  last: '(4 ultimos)',
                  limit: 'Limite de credito (R$)',
                  debit: 'Conta para debito',
                }}
              />
              <p className="hint">
                A fatura em aberto aparece como lancamento nao confirmado nessa conta, na data de vencimento.
              </p>
            </>
          )}
          <ErrorBox text={error} />
          <FormActions
            onCancel={onClose}
            busy={saveState === 'saving'}
            submitText={saveState === 'saving' ? 'Salvando...' : saveState === 'saved' ? 'Salvo' : 'Salvar'}
          />
        </ModalForm>
      ) : (
        <ModalForm onSubmit={registerReference}>
          <p className="hint">
            Registre o saldo que existia em uma data especifica para organizar a conta a partir desse ponto.
          </p>
          <MoneyField
            label="Valor (R$)"
            name="referenceValue"
            placeholder="1500,00 ou -200,00"
            value={refValue}
            onChange={setRefValue}
          />
          <DateField label="Data do saldo" name="referenceDate" value={refDate} onChange={setRefDate} />
          <ErrorBox text={refError} />
          {refDone ? (
            <footer className="modal-actions">
              <span className="success-text">Saldo anterior registrado.</span>
              <button type="button" className="primary-button" onClick={onClose}>
                Fechar
              </button>
            </footer>
          ) : (
            <FormActions onCancel={onClose} busy={refBusy} submitText={refBusy ? 'Salvando...' : 'Registrar'} />
          )}
        </ModalForm>
      )}
    </Modal>
  );
}
