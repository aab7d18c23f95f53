import { useEffect, useRef, useState } from 'react';
import { ErrorBox } from '../../components/ErrorBox';
import { DateField, ModalForm, MoneyField, SelectField } from '../../components/FormFields';
import { Modal } from '../../components/Modal';
import type { Account } from '../../lib/accounts';
import { isCardType, normaliseAccounts } from '../../lib/accounts';
import { isDateValue } from '../../lib/dateInput';
import { dispatchSyncPulled } from '../../lib/events';
import { formatCents, formatDate, localToday } from '../../lib/format';
import { centsToInput, parseMoney } from '../../lib/numbers';
import { useRun } from '../../lib/useRun';
import { invoke } from '../../services';
import type { Card, CardInvoice, InvoicePaymentCandidate } from '../../services/contract';

type Mode = 'new' | 'reconcile' | 'schedule';
const MODES: readonly (readonly [Mode, string])[] = [
  ['new', 'Novo pagamento'],
  ['reconcile', 'Conciliar existente'],
  ['schedule', 'Agendar'],
];


const isActive = (a: Account) => a.is_active === undefined || a.is_active === null || !!a.is_active;

export function InvoicePaymentDialog({
  card,
  invoice,
  onClose,
  onPaid,
}: {
  card: Card;
  invoice: CardInvoice;
  onClose: () => void;
  onPaid: () => void;
}) {
  const remainder = Math.max(0, invoice.total_cents - invoice.paid_cents);
  const [mode, setMode] = useState<Mode>('new');
  const [amount, setAmount] = useState(centsToInput(remainder));
  const [date, setDate] = useState(localToday);
  const [origins, setOrigins] = useState<Account[]>([]);
  const [cardAccounts, setCardAccounts] = useState<Account[]>([]);
  const [origin, setOrigin] = useState('');
  const [cardAccount, setCardAccount] = useState('');
  const [candidates, setCandidates] = useState<InvoicePaymentCandidate[]>([]);
  const [candidate, setCandidate] = useState('');
  const [searching, setSearching] = useState(false);
  const [done, setDone] = useState(false);
  const { busy, error, setError, run } = useRun();
  const closeTimer = useRef<number | undefined>(undefined);

  useEffect(() => {
    invoke('get_accounts')
      .then((raw) => {
        const all = normaliseAccounts(Array.isArray(raw) ? raw : []).filter(isActive);
        const o = all.filter((a) => !isCardType(a));
        const c = all.filter(isCardType);
        setOrigins(o);
        setCardAccounts(c);
        setOrigin(o.find((a) => a.id === card.linked_account_id)?.id ?? o[0]?.id ?? '');
        setCardAccount(c.find((a) => a.id === card.credit_card_account_id)?.id ?? c[0]?.id ?? '');
      })
      .catch(() => undefined);
  }, [card.linked_account_id, card.credit_card_account_id]);
  // The screen reloads its cards meanwhile; only leaving cancels the close.
  useEffect(() => () => window.clearTimeout(closeTimer.current), []);

  const cents = parseMoney(amount);
  const positive = cents !== null && cents > 0 ? cents : 0;

  useEffect(() => {
    if (mode !== 'reconcile') return;
    let live = true;
    setSearching(true);
    invoke('list_invoice_payment_candidates', {
      invoiceId: invoice.id,
      accountId: origin || null,
      amountCents: positive || null,
    })
      .then((list) => {
        if (!live) return;
        // The backend offers expenses only.
        const kept = Array.isArray(list) ? list : [];
        setCandidates(kept);
        setCandidate((cur) => (kept.some((c) => c.id === cur) ? cur : ''));
      })
      .catch(() => live && setCandidates([]))
      .finally(() => live && setSearching(false));
    return () => {
      live = false;
    };
  }, [mode, invoice.id, origin, positive]);

  const ready =
    !busy &&
    !searching &&
    invoice.status !== 'paid' &&
    !!origin &&
    (mode === 'schedule' || !!cardAccount) &&
    (mode === 'reconcile' ? !!candidate : positive > 0) &&
    isDateValue(date);

  const submit = () => {
    if (!ready) return setError('Preencha origem, Conta Cartao, valor e data.');
    if (mode !== 'schedule' && origin === cardAccount) return setError('Origem e Conta Cartao nao podem ser a mesma conta.');
    void run(async () => {
      if (mode === 'schedule') {
        await invoke('close_and_schedule_invoice', { invoiceId: invoice.id, paymentDate: date });
        onPaid();
        return;
      }
      if (mode === 'reconcile') {
        await invoke('link_invoice_payment', { transactionId: candidate, invoiceId: invoice.id, creditAccountId: cardAccount });
      } else {
        await invoke('create_invoice_payment', {
          invoiceId: invoice.id,
          accountId: origin,
          creditAccountId: cardAccount,
          amountCents: positive,
          date,
        });
      }
      setDone(true);
      dispatchSyncPulled('card_invoices');
      closeTimer.current = window.setTimeout(onPaid, 900);
    });
  };

  const option = (a: Account) => (
    <option key={a.id} value={a.id}>
      {a.name} - {formatCents(a.balance_cents)}
    </option>
  );
  const partial = mode !== 'schedule' && positive > 0 && positive < remainder;

  return (
    <Modal
      title={done ? 'Pagamento registrado' : 'Pagamento de fatura'}
      subtitle={done ? 'Pagamento de fatura gravado como transferencia especial.' : 'Transferencia especial entre conta corrente e Conta Cartao.'}
      label="Pagamento de fatura"
      onClose={onClose}
      testId="invoice-payment-dialog"
    >
      <ModalForm onSubmit={submit}>
        {invoice.total_cents > 0 && (
          <dl className="payment-summary">
            <div>
              <dt>Total fatura</dt>
              <dd>{formatCents(invoice.total_cents)}</dd>
            </div>
            {invoice.paid_cents > 0 && (
              <div>
                <dt>Já pago</dt>
                <dd>{formatCents(invoice.paid_cents)}</dd>
              </div>
            )}
            <div>
              <dt>Restante</dt>
              <dd>{formatCents(remainder)}</dd>
            </div>
          </dl>
        )}
        <div className="segmented" role="group" aria-label="Modo">
          {MODES.map(([m, l]) => (
            <button
              key={m}
              type="button"
              className={mode === m ? 'chip active' : 'chip'}
              onClick={() => {
                setMode(m);
                setCandidate('');
                setError(null);
              }}
            >
              {l}
            </button>
          ))}
        </div>
        <div className="payment-accounts">
          <SelectField label="Conta corrente de origem" name="origin" value={origin} onChange={setOrigin}>
            <option value="">Selecione</option>
            {origins.map(option)}
          </SelectField>
          <SelectField
            label="Conta Cartao de destino"
            name="cardAccount"
            value={cardAccount}
            onChange={setCardAccount}
            disabled={mode === 'schedule'}
          >
            <option value="">Selecione</option>
            {cardAccounts.map(option)}
          </SelectField>
        </div>
        <div className="form-grid">
          <DateField
            label={mode === 'schedule' ? 'Data agendada' : mode === 'reconcile' ? 'Data usada no pagamento' : 'Data do pagamento'}
            name="date"
            value={date}
            onChange={setDate}
          />
          <MoneyField
            label={mode === 'reconcile' ? 'Valor para localizar' : 'Valor pago'}
            name="amount"
            value={amount}
            onChange={setAmount}
            disabled={mode === 'schedule'}
          />
        </div>
        {mode === 'reconcile' && (
          <div className="candidate-list" role="listbox" aria-label="Lançamentos">
            {searching ? (
              <p className="hint">Buscando lancamentos aptos...</p>
            ) : candidates.length === 0 ? (
              <p className="hint">Nenhuma despesa apta encontrada nessa conta corrente para o valor informado.</p>
            ) : (
              candidates.map((c) => (
                <button
                  key={c.id}
                  type="button"
                  role="option"
                  aria-selected={candidate === c.id}
                  className={candidate === c.id ? 'candidate selected' : 'candidate'}
                  onClick={() => setCandidate(c.id)}
                >
                  <span>
                    <strong>{c.description}</strong>
                    <small>
                      {formatDate(c.date)} - {c.account_name ?? 'Conta'}
                    </small>
                  </span>
                  <span>{formatCents(Math.abs(c.amount_cents))}</span>
                </button>
              ))
            )}
          </div>
        )}
        {partial && <p className="hint">Pagamento parcial: faltarão {formatCents(remainder - positive)} para quitar a fatura.</p>}
        <ErrorBox text={error} />
        <footer className="modal-actions">
          <button type="button" className="ghost-button" onClick={onClose}>
            Cancelar
          </button>
          <button type="submit" className="primary-button" disabled={busy || done || invoice.status === 'paid'} data-testid="submit-payment">
            {busy ? 'Processando...' : mode === 'reconcile' ? 'Conciliar pagamento' : mode === 'schedule' ? 'Agendar' : 'Registrar pagamento'}
          </button>
        </footer>
      </ModalForm>
    </Modal>
  );
}
