import { useEffect, useState } from 'react';
import { ErrorBox } from '../../components/ErrorBox';
import { SelectField } from '../../components/FormFields';
import { Modal } from '../../components/Modal';
import { errorText } from '../../lib/errorText';
import { dispatchSyncPulled } from '../../lib/events';
import { formatCents, formatMonth, formatReais } from '../../lib/format';
import type { TxRow } from '../../lib/ledger';
import { toCents } from '../../lib/numbers';
import { invoke } from '../../services';
import type { Account, Card, CardInvoice } from '../../services/contract';

const situation = (s: string) => (s === 'paid' ? 'Paga' : s === 'closed' ? 'Fechada' : 'Aberta');
const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
const monthYear = (m: string) => capitalise(formatMonth(m).replace(' de ', ' '));

export function InvoiceLinkDialog({ row, onClose, onLinked }: { row: TxRow; onClose: () => void; onLinked: () => void }) {
  const [loading, setLoading] = useState(true);
  const [invoices, setInvoices] = useState<CardInvoice[]>([]);
  const [cards, setCards] = useState<Card[]>([]);
  const [cardAccounts, setCardAccounts] = useState<Account[]>([]);
  const [invoiceId, setInvoiceId] = useState('');
  const [accountId, setAccountId] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const accountFor = (inv: CardInvoice | undefined, cs: Card[], offered: Account[]) => {
    const wanted = inv ? cs.find((c) => c.id === inv.card_id)?.credit_card_account_id : null;
    if (wanted && offered.some((a) => a.id === wanted)) return wanted;
    return offered[0]?.id ?? '';
  };

  useEffect(() => {
    let live = true;
    Promise.all([
      invoke('get_all_card_invoices'),
      invoke('get_cards'),
      invoke('get_accounts'),
    ]).then(
      ([inv, cs, accs]) => {
        if (!live) return;
        const sorted = [...(inv ?? [])].sort((a, b) => {
          const pa = a.status === 'paid' ? 1 : 0;
          const pb = b.status === 'paid' ? 1 : 0;
          if (pa !== pb) return pa - pb;
          if (a.reference_month !== b.reference_month) return a.reference_month < b.reference_month ? 1 : -1;
          return a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0;
        });
        const offered = (accs ?? []).filter((a) => a.is_active !== false && (a.type === 'credit' || a.type === 'credit_card'));
        const tagged = /^CARD_INVOICE_PAYMENT:(.+)$/.exec(row.notes ?? '')?.[1];
        const unpaid = sorted.filter((i) => i.status !== 'paid');
        const pick =
          sorted.find((i) => i.id === tagged) ??
          unpaid.find((i) => i.total_cents === toCents(row.amount)) ??
          unpaid[0] ??
          sorted[0];
        setInvoices(sorted);
        setCards(cs ?? []);
        setCardAccounts(offered);
        setInvoiceId(pick?.id ?? '');
        setAccountId(accountFor(pick, cs ?? [], offered));
        setLoading(false);
      },
      (e) => {
        if (!live) return;
        setError(errorText(e));
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [row]);

  const cardName = (inv: CardInvoice) => cards.find((c) => c.id === inv.card_id)?.name ?? 'Cartao';
  const chosen = invoices.find((i) => i.id === invoiceId);

  const link = async () => {
    if (!invoiceId || !accountId) return setError('Selecione a fatura e a Conta Cartao.');
    setBusy(true);
    setError(null);
    try {
      await invoke('link_invoice_payment', { transactionId: row.id, invoiceId, creditAccountId: accountId });
      dispatchSyncPulled('card_invoices');
      onLinked();
    } catch (e) {
      const text = errorText(e);
      console.error(text);
      setError(text);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      title="Pagamento de fatura"
      subtitle="Vincula este lançamento à Conta Cartão sem usar a transferência comum."
      label="Vincular pagamento de fatura"
      onClose={onClose}
      testId="invoice-link-dialog"
    >
      <div className="modal-form">
        <div className="link-row">
          <strong>{row.description}</strong>
          <span className="dim">Origem: {row.account_name ?? '—'}</span>
          <span>{formatReais(row.amount)}</span>
        </div>
        {loading ? (
          <p className="dim">Carregando faturas e Contas Cartao...</p>
        ) : (
          <>
            <SelectField
              label="Fatura especifica a vincular"
              name="invoice"
              value={invoiceId}
              onChange={(id) => {
                setInvoiceId(id);
                setAccountId(accountFor(invoices.find((i) => i.id === id), cards, cardAccounts));
              }}
            >
              <option value="">Selecione a fatura</option>
              {invoices.map((i) => (
                <option key={i.id} value={i.id}>
                  {`${cardName(i)} - ${monthYear(i.reference_month)} - ${situation(i.status)} - ${formatCents(i.total_cents)}`}
                </option>
              ))}
            </SelectField>
            <SelectField label="Conta Cartao de destino" name="creditAccount" value={accountId} onChange={setAccountId}>
              <option value="">Selecione a Conta Cartao</option>
              {cardAccounts.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.name}
                </option>
              ))}
            </SelectField>
            <div className="form-section">
              <span className="dim">Vinculo que sera criado</span>
              {chosen ? (
                <>
                  <strong>{`${cardName(chosen)} - ${monthYear(chosen.reference_month)}`}</strong>
                  <span>{`${situation(chosen.status)} - ${formatCents(chosen.total_cents)}`}</span>
                </>
              ) : (
                <>
                  <strong>Nenhuma fatura selecionada</strong>
                  <span>Escolha a fatura antes de confirmar.</span>
                </>
              )}
            </div>
          </>
        )}
        <ErrorBox text={error} />
        <footer className="modal-actions">
          <button type="button" className="ghost-button" onClick={onClose}>
            Cancelar
          </button>
          <button
            type="button"
            className="primary-button"
            disabled={busy || !invoiceId || !accountId}
            onClick={() => void link()}
          >
            {busy ? 'Processando...' : 'Vincular pagamento'}
          </button>
        </footer>
      </div>
    </Modal>
  );
}
