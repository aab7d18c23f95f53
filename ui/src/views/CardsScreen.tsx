import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ArrowDownLeft, ArrowUpRight, ChevronDown, ChevronUp, Plus, Trash2 } from 'lucide-react';
import type { MouseEvent } from 'react';
import { BankLogo } from '../components/BankLogo';
import { ErrorBox } from '../components/ErrorBox';
import { WindowedList } from '../components/WindowedList';
import {
  ROW_FILTERS,
  STATUS_LABEL,
  clampedDate,
  currentMonth,
  advancedMonth,
  bulkStatus,
  daysUntil,
  dayHead,
  deckFace,
  groupByDay,
  invoicePaidCents,
  monthTitle,
  pickCard,
  reconciledPercent,
  rowTotals,
  runningBalances,
  visibleRows,
} from '../lib/cards';
import type { CardRow, DeckInvoice, RowFilter, Scope } from '../lib/cards';
import { errorText } from '../lib/errorText';
import { useSyncPulled } from '../lib/events';
import { formatCents, formatDate, formatDayMonth } from '../lib/format';
import type { ScreenProps } from '../lib/screens';
import { invoke } from '../services';
import { cloudCopy, uploadCardRecords } from '../services/cloudCopy';
import { EditEntryDialog } from './cards/EditEntryDialog';
import { InvoiceRail } from './cards/InvoiceRail';
import { NewCardDialog } from './cards/NewCardDialog';
import { NewEntryDialog } from './cards/NewEntryDialog';
import { InvoicePaymentDialog } from './cards/InvoicePaymentDialog';
import './cards/cards.css';
import type {
  Card,
  CardInvoice,
  CardInvoiceMetrics,
  InstallmentPurchase,
  InvoicePaymentEntry,
} from '../services/contract';
import { CardImportButton } from './imports/CardImport';

const CARD_COLLECTIONS = ['cards', 'card_invoices', 'card_transactions', 'accounts', 'transactions'];
const VIEW_COLLECTIONS = ['card_invoices', 'card_transactions', 'cards'];

type Dialog = null | 'card' | 'entry' | 'payment' | { edit: CardRow; atDelete: boolean };

const list = <T,>(v: readonly T[] | null | undefined): T[] => (Array.isArray(v) ? [...v] : []);

type PurchaseLine = { kind: 'day'; day: ReturnType<typeof groupByDay>[number] } | { kind: 'row'; row: CardRow };
const lineKey = (l: PurchaseLine) => (l.kind === 'day' ? `day:${l.day.date}` : l.row.id);
const lineKind = (l: PurchaseLine) => l.kind;

export function CardsScreen({ params }: ScreenProps) {
  const [cards, setCards] = useState<Card[] | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [month, setMonth] = useState(currentMonth());
  const [movedByHand, setMovedByHand] = useState(false);
  const [invoice, setInvoice] = useState<CardInvoice | null>(null);
  const [rows, setRows] = useState<CardRow[]>([]);
  const [payments, setPayments] = useState<InvoicePaymentEntry[]>([]);
  const [metrics, setMetrics] = useState<CardInvoiceMetrics | null>(null);
  const [metricsLoading, setMetricsLoading] = useState(false);
  const [cardInvoices, setCardInvoices] = useState<DeckInvoice[]>([]);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [bulkScope, setBulkScope] = useState<Scope>('single');
  const [installments, setInstallments] = useState<InstallmentPurchase[]>([]);
  const [allInvoices, setAllInvoices] = useState<CardInvoice[]>([]);
  const [loading, setLoading] = useState(false);
  const [filter, setFilter] = useState<RowFilter>('all');
  const [search, setSearch] = useState('');
  const [newestFirst, setNewestFirst] = useState(true);
  const [deckOpen, setDeckOpen] = useState(true);
  const collapsedByScroll = useRef(false);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const seq = useRef(0);
  // The card and month on screen: an answer for any other (a reload asked
  // for before the month moved on) is dropped, so every panel shows one invoice.
  const view = useRef({ cardId: selectedId, month });
  view.current = { cardId: selectedId, month };
  const showing = (cardId: string, m: string) => view.current.cardId === cardId && view.current.month === m;
  const showMonth = (m: string) => {
    view.current = { ...view.current, month: m };
    setMonth(m);
  };

  const card = cards?.find((c) => c.id === selectedId) ?? null;

  const loadCards = useCallback(async () => {
    try {
      const got = list(await invoke('get_cards'));
      setCards(got);
      setSelectedId((prev) =>
        pickCard(
          got.map((c) => c.id),
          prev === null ? params.cardId : null,
          prev,
        ),
      );
    } catch {
      setCards((c) => c ?? []);
    }
  }, [params.cardId]);

  const loadAllInvoices = useCallback(async () => {
    try {
      setAllInvoices(list(await invoke('get_all_card_invoices')));
    } catch {
      // keep the deck as it is
    }
  }, []);

  const loadView = useCallback(async (cardId: string, m: string) => {
    if (!showing(cardId, m)) return;
    const mine = ++seq.current;
    const live = () => mine === seq.current && showing(cardId, m);
    setLoading(true);
    try {
      const [inv, txs] = await Promise.all([
        invoke('get_or_create_invoice', { cardId, referenceMonth: m }),
        invoke('get_card_transactions', { cardId, referenceMonth: m }),
      ]);
      if (!live()) return;
      setInvoice(inv);
      setRows(list(txs));
      invoke('get_invoice_payments', { invoiceId: inv.id })
        .then((p) => live() && setPayments(list(p)))
        .catch(() => undefined);
    } catch {
      // the previous figures stay
    } finally {
      if (mine === seq.current) setLoading(false);
    }
    setMetricsLoading(true);
    invoke('get_card_invoice_metrics', { cardId, referenceMonth: m })
      .then((x) => live() && setMetrics(x))
      .catch(() => undefined)
      .finally(() => mine === seq.current && setMetricsLoading(false));
    invoke('get_card_invoices', { cardId })
      .then((x) => live() && setCardInvoices(list(x)))
      .catch(() => undefined);
  }, []);

  const loadInstallments = useCallback(async (cardId: string) => {
    try {
      setInstallments(list(await invoke('get_installment_purchases', { cardId })));
    } catch {
      setInstallments([]);
    }
  }, []);

  // Hands every invoice and purchase of the card to the cloud copy.
  const syncCard = useCallback((cardId: string) => uploadCardRecords(cardId), []);

  // Whatever card and month are on screen when it runs, not when it was made.
  const refreshAll = useCallback(async () => {
    const { cardId, month: m } = view.current;
    if (!cardId) {
      await loadCards();
      return;
    }
    await Promise.all([loadCards(), loadView(cardId, m), loadInstallments(cardId)]);
    await syncCard(cardId);
    await loadAllInvoices();
  }, [loadCards, loadView, loadInstallments, syncCard, loadAllInvoices]);

  useEffect(() => {
    void loadCards();
    void loadAllInvoices();
  }, [loadCards, loadAllInvoices]);

  useEffect(() => {
    setSelected(new Set());
    setBulkScope('single');
    setActionError(null);
    if (selectedId) void loadView(selectedId, month);
  }, [selectedId, month, loadView]);
  useEffect(() => {
    if (selectedId) void loadInstallments(selectedId);
  }, [selectedId, loadInstallments]);
  useEffect(() => {
    void loadAllInvoices();
  }, [month, cards?.length, loadAllInvoices]);

  // A paid invoice moves the view on, unless the month was chosen by hand.
  useEffect(() => {
    if (loading || !invoice || invoice.card_id !== selectedId) return;
    const next = advancedMonth(month, invoice, movedByHand);
    if (next !== month) showMonth(next);
  }, [invoice, loading, month, movedByHand, selectedId]);

  useSyncPulled(CARD_COLLECTIONS, () => void loadCards());
  useSyncPulled(VIEW_COLLECTIONS, () => selectedId && void loadView(selectedId, month));

  const selectCard = (id: string) => {
    if (id === selectedId) return;
    view.current = { cardId: id, month: currentMonth() };
    setSelectedId(id);
    setMovedByHand(false);
    setMonth(currentMonth());
  };
  const moveMonth = (m: string) => {
    showMonth(m);
    setMovedByHand(true);
  };
  // After the user paid, closed or reopened the invoice on screen, the screen
  // keeps showing that invoice in its new state (a paid one no longer moves
  // the view on by itself).
  const afterInvoiceAction = async () => {
    setMovedByHand(true);
    await refreshAll();
  };
  // The payment dialog reloads the view as soon as it has paid: the view
  // stays on this invoice from the moment the user sets out to pay it.
  const openPayment = () => {
    setMovedByHand(true);
    setDialog('payment');
  };

  const balances = useMemo(() => runningBalances(rows), [rows]);
  const totals = useMemo(() => rowTotals(rows), [rows]);
  const shown = useMemo(() => visibleRows(rows, filter, search, newestFirst), [rows, filter, search, newestFirst]);
  const days = useMemo(() => groupByDay(shown), [shown]);
  // The invoice's rows as one windowed list of day headings and purchases.
  const lines = useMemo(
    () => days.flatMap((day): PurchaseLine[] => [{ kind: 'day', day }, ...day.rows.map((row): PurchaseLine => ({ kind: 'row', row }))]),
    [days],
  );

  const faces = (cards ?? []).map((c) => ({ card: c, face: deckFace(c, allInvoices, month, invoice) }));
  const openTotal = faces.filter((f) => f.face.status !== 'paid').reduce((s, f) => s + f.face.amountCents, 0);
  const nextDue = faces
    .filter((f) => f.face.status !== 'paid')
    .map((f) => daysUntil(f.face.dueDate ?? clampedDate(month, f.card.due_day)))
    .filter((d) => d >= 0)
    .sort((a, b) => a - b)[0];

  const toggleReconciled = async (r: CardRow) => {
    try {
      await invoke('update_card_transaction_status', { id: r.id, status: r.status === 'reconciled' ? 'pending' : 'reconciled' });
    } catch {
      // the next load shows the stored state
    }
    await refreshAll();
  };

  // Deletes one entry by scope and removes what went from the cloud copy.
  const removeEntry = async (r: CardRow, scope: Scope) => {
    const ids =
      scope === 'single' || !r.installment_group_id
        ? [r.id]
        : list(await invoke('get_all_card_transactions').catch(() => []))
            .filter(
              (t) =>
                t.installment_group_id === r.installment_group_id &&
                (scope === 'all' || (t.installment_current ?? 0) >= (r.installment_current ?? 0)),
            )
            .map((t) => t.id);
    await invoke('delete_card_transaction_scope', { id: r.id, scope });
    for (const id of ids) cloudCopy().remove('card_transactions', id);
  };
  const deleteRow = async (r: CardRow, scope: Scope) => {
    await removeEntry(r, scope);
    setDialog(null);
    await refreshAll();
  };

  const selectedRows = rows.filter((r) => selected.has(r.id));
  const toggleSelected = (id: string) =>
    setSelected((cur) => {
      const next = new Set(cur);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  const clearSelection = () => {
    setSelected(new Set());
    setBulkScope('single');
  };
  const bulkReconcile = async () => {
    const status = bulkStatus(selectedRows);
    await Promise.all(selectedRows.map((r) => invoke('update_card_transaction_status', { id: r.id, status }).catch(() => undefined)));
    clearSelection();
    await refreshAll();
  };
  const bulkDelete = async () => {
    for (const r of selectedRows) {
      try {
        await removeEntry(r, (r.installment_total ?? 0) > 1 ? bulkScope : 'single');
      } catch {
        // an earlier series delete may have taken this row already
      }
    }
    clearSelection();
    await refreshAll();
  };

  // A refused change (a paid invoice cannot be reopened) says why.
  const closeOrReopen = async (cmd: 'close_invoice' | 'reopen_invoice') => {
    if (!invoice || !selectedId) return;
    setActionError(null);
    try {
      await invoke(cmd, { invoiceId: invoice.id });
    } catch (e) {
      setActionError(errorText(e));
      return;
    }
    await afterInvoiceAction();
  };

  if (cards === null)
    return (
      <section className="screen cards-screen screen-empty" data-screen="cards">
        <h1 className="screen-title">Cartões</h1>
        <p className="dim">Carregando cartões...</p>
      </section>
    );

  const newCardDialog = dialog === 'card' && (
    <NewCardDialog
      onClose={() => setDialog(null)}
      onCreated={(c) => {
        setDialog(null);
        setCards((cs) => [...(cs ?? []), c]);
        setSelectedId(c.id);
        setMovedByHand(false);
        void loadCards();
      }}
    />
  );

  if (cards.length === 0)
    return (
      <section className="screen cards-screen screen-empty" data-screen="cards">
        <h1 className="screen-title">Cartões</h1>
        <p>Nenhum cartão cadastrado.</p>
        <button type="button" className="primary-button" onClick={() => setDialog('card')}>
          <Plus size={14} /> Novo cartão
        </button>
        {newCardDialog}
      </section>
    );

  const status = invoice?.status ?? 'open';
  const total = invoice?.total_cents ?? 0;
  const paid = invoice?.paid_cents ?? 0;
  const dueDate = invoice?.due_date ?? (card ? clampedDate(month, card.due_day) : null);
  const dueDays = dueDate ? daysUntil(dueDate) : 0;
  const limit = metrics?.credit_limit_cents ?? card?.credit_limit_cents ?? 0;
  const used = metrics?.used_cents ?? Math.max(0, total);
  const usedPct = limit > 0 ? Math.min(100, Math.max(0, (used / limit) * 100)) : 0;
  const percent = reconciledPercent(totals);
  const paymentsSum = invoicePaidCents(invoice, payments);
  const shownTotal = shown.reduce((s, r) => s + r.amount_cents, 0);

  return (
    <section className="screen cards-screen" data-screen="cards">
      <header className="screen-head">
        <div>
          <p className="eyebrow">
            {cards.length} cartões · próximo vencimento {nextDue === undefined ? 'sem data' : `em ${nextDue} dias`}
          </p>
          <h1 className="screen-title">Cartões</h1>
          <p className="cards-strip">
            <span>{monthTitle(month)}</span>
            <span data-testid="open-total">{formatCents(openTotal)} em faturas abertas</span>
            <span>{rows.length} lançamentos</span>
          </p>
        </div>
        <div className="screen-actions">
          <label className="search-box">
            <input type="search" placeholder="Buscar" aria-label="Buscar" value={search} onChange={(e) => setSearch(e.target.value)} />
            <kbd>⌘K</kbd>
          </label>
          <CardImportButton card={card ?? null} month={month} onDone={() => void refreshAll()} />
          <button type="button" className="primary-button" onClick={() => setDialog('entry')} disabled={!card}>
            <Plus size={14} /> Novo lançamento
          </button>
        </div>
      </header>

      <section className="card-deck panel">
        <button type="button" className="deck-head" onClick={() => {
            collapsedByScroll.current = false;
            setDeckOpen((o) => !o);
          }} aria-expanded={deckOpen}>
          <strong>Cartões</strong>
          <span className="dim">
            {cards.length} cadastrados · {card?.name ?? ''}
          </span>
          {deckOpen ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
        </button>
        {deckOpen && (
          <div className="deck-faces">
            {faces.map(({ card: c, face }) => (
              <button
                key={c.id}
                type="button"
                className={c.id === selectedId ? 'card-face selected' : 'card-face'}
                style={{ background: c.color ?? '#334155' }}
                onClick={() => selectCard(c.id)}
                data-card={c.name}
              >
                <span className="card-face-top">
                  <strong>{c.name}</strong>
                  <em>{STATUS_LABEL[face.status] ?? face.status}</em>
                </span>
                <small>{c.brand ? c.brand.toUpperCase() : c.name}</small>
                <span className="card-face-amount">
                  <small>Fatura atual</small>
                  <span>
                    R$ <b data-testid="face-amount">{formatCents(face.amountCents).replace(/^R\$\s/, '')}</b>
                  </span>
                </span>
                <span className="card-face-bottom">
                  <span>•••• {c.last_four ?? '----'}</span>
                  {c.bank_slug && <BankLogo slug={c.bank_slug} size={20} />}
                </span>
              </button>
            ))}
            <button type="button" className="card-face new" onClick={() => setDialog('card')}>
              <Plus size={18} /> Novo cartão
            </button>
          </div>
        )}
      </section>

      {card && (
        <section className="invoice-summary panel" data-testid="invoice-summary">
          <div className="invoice-summary-main">
            <p className="eyebrow">
              {status === 'paid' ? 'Fatura paga' : status === 'closed' ? 'Fatura fechada' : 'Fatura aberta'}
              <span className="badge" data-testid="due-badge">
                {status === 'paid' ? 'Quitada' : dueDays < 0 ? 'Vencida' : `Vence em ${dueDays} dias`}
              </span>
            </p>
            <h2>{card.name}</h2>
            <dl className="invoice-facts">
              <div>
                <dt>Fechamento</dt>
                <dd>{formatDayMonth(clampedDate(month, card.closing_day))}</dd>
              </div>
              <div>
                <dt>Vencimento</dt>
                <dd>{dueDate ? formatDate(dueDate) : '—'}</dd>
              </div>
              <div>
                <dt>Conciliação</dt>
                <dd data-testid="reconciled-percent">
                  {percent}% · {formatCents(totals.reconciled)}
                </dd>
              </div>
            </dl>
            <div className="progress">
              <span style={{ width: `${Math.min(100, Math.max(0, percent))}%` }} />
            </div>
          </div>
          <div className="invoice-summary-total">
            <small>{paid > 0 && paid < total ? 'Restante a pagar' : 'Total a pagar'}</small>
            <strong data-testid="invoice-total">{formatCents(Math.max(0, total - paid))}</strong>
            {paid > 0 && (
              <small data-testid="invoice-paid">
                Pago {formatCents(paid)}
                {total - paid > 0 && ` · Total ${formatCents(total)}`}
              </small>
            )}
            <ErrorBox text={actionError} />
            <div className="invoice-buttons">
              {status === 'paid' ? (
                <>
                  <span className="tag">Paga</span>
                  <button type="button" className="ghost-button" onClick={() => void closeOrReopen('reopen_invoice')}>
                    Reabrir fatura
                  </button>
                </>
              ) : (
                total > 0 && (
                  <>
                    <button
                      type="button"
                      className="ghost-button"
                      onClick={() => void closeOrReopen(status === 'open' ? 'close_invoice' : 'reopen_invoice')}
                    >
                      {status === 'open' ? 'Fechar fatura' : 'Reabrir fatura'}
                    </button>
                    <button type="button" className="primary-button" onClick={openPayment}>
                      {status === 'closed' ? 'Pagar fatura' : 'Lançar pagamento'}
                    </button>
                  </>
                )
              )}
            </div>
          </div>
          <div className="invoice-limit">
            <p>
              Limite do cartão <span data-testid="limit-used">{usedPct.toFixed(1)}% usado</span>
            </p>
            <div className={usedPct > 80 ? 'progress danger' : usedPct >= 60 ? 'progress warning' : 'progress'}>
              <span style={{ width: `${usedPct}%` }} />
            </div>
            <dl className="invoice-facts">
              <div>
                <dt>Usado</dt>
                <dd>{formatCents(used)}</dd>
              </div>
              <div>
                <dt>Disponível</dt>
                <dd>{formatCents(limit - used)}</dd>
              </div>
              <div>
                <dt>Limite total</dt>
                <dd>{formatCents(limit)}</dd>
              </div>
            </dl>
          </div>
        </section>
      )}

      <div className="cards-body">
        {card && (
          <InvoiceRail
            card={card}
            month={month}
            onMonth={moveMonth}
            invoice={invoice}
            rows={rows}
            payments={payments}
            metrics={metrics}
            metricsLoading={metricsLoading}
            installments={installments}
            cardInvoices={cardInvoices}
            onClose={() => void closeOrReopen('close_invoice')}
            onPay={openPayment}
          />
        )}

        <section className="purchase-list panel">
          <div className="purchase-tools">
            <div className="chip-bar">
              {ROW_FILTERS.map(([f, label]) => (
                <button key={f} type="button" className={filter === f ? 'chip active' : 'chip'} onClick={() => setFilter(f)}>
                  {label} {rows.filter((r) => visibleRows([r], f, '', true).length > 0).length}
                </button>
              ))}
            </div>
            <button type="button" className="ghost-button" onClick={() => setNewestFirst((n) => !n)}>
              {newestFirst ? 'Ordenar: Data ↓' : 'Ordenar: Data ↑'}
            </button>
          </div>
          <div
            className="purchase-scroll"
            onScroll={(e) => {
              // Scrolling down folds the deck; back near the top re-opens it, unless the user folded it.
              const top = e.currentTarget.scrollTop;
              if (top > 60 && deckOpen) {
                collapsedByScroll.current = true;
                setDeckOpen(false);
              } else if (top < 20 && !deckOpen && collapsedByScroll.current) {
                collapsedByScroll.current = false;
                setDeckOpen(true);
              }
            }}
          >
            {days.length === 0 && <p className="dim empty">Nenhum lançamento encontrado.</p>}
            <WindowedList
              items={lines}
              keyOf={lineKey}
              kindOf={lineKind}
              estimate={44}
              render={(line) => {
                if (line.kind === 'day') {
                  const d = line.day;
                  return (
                    <p className="day-head">
                      <span>{dayHead(d.date)}</span>
                      <span className={d.sum < 0 ? 'credit' : ''}>{d.sum < 0 ? `-${formatCents(-d.sum)}` : formatCents(d.sum)}</span>
                    </p>
                  );
                }
                const r = line.row;
                const credit = r.amount_cents < 0;
                const inst = (r.installment_total ?? 0) > 1;
                return (
                  <div
                      className={selected.has(r.id) ? 'purchase-row selected' : 'purchase-row'}
                    data-row={r.description}
                    onClick={() => setDialog({ edit: r, atDelete: false })}
                  >
                    <input
                      type="checkbox"
                      className="row-select"
                      checked={selected.has(r.id)}
                      aria-label={selected.has(r.id) ? 'Desmarcar lançamento' : 'Selecionar lançamento'}
                      onClick={stop}
                      onChange={() => toggleSelected(r.id)}
                    />
                    <span className="dim">{formatDayMonth(r.date)}</span>
                    <span className={credit ? 'sign credit' : 'sign'}>{credit ? <ArrowDownLeft size={14} /> : <ArrowUpRight size={14} />}</span>
                    <span className="purchase-desc">
                      <strong>{r.description}</strong>
                      <small>{r.category || 'Outros'}</small>
                    </span>
                    <button
                      type="button"
                      className={r.status === 'reconciled' ? 'reconcile on' : 'reconcile'}
                      title={r.status === 'reconciled' ? 'Clique para desconciliar' : 'Clique para conciliar'}
                      onClick={(e) => {
                        stop(e);
                        void toggleReconciled(r);
                      }}
                    >
                      {r.status === 'reconciled' ? '● Conciliado' : '● Pendente'}
                    </button>
                    <span className="dim">{inst ? `${r.installment_current}/${r.installment_total}` : credit ? 'estorno' : 'à vista'}</span>
                    <span className="purchase-amount">
                      <strong className={credit ? 'credit' : ''}>{credit ? `-${formatCents(-r.amount_cents)}` : formatCents(r.amount_cents)}</strong>
                      <small>acc {formatCents(balances.get(r.id) ?? 0)}</small>
                    </span>
                    <button type="button" className="icon-button" aria-label="Excluir lançamento" title="Excluir lançamento" onClick={(e) => {
                        stop(e);
                        setDialog({ edit: r, atDelete: true });
                      }}>
                      <Trash2 size={14} />
                    </button>
                  </div>
                );
              }}
            />
            {payments.length > 0 && (
              <div className="day-group" data-testid="registered-payments">
                <p className="day-head">
                  <span>Pagamentos registrados</span>
                </p>
                {payments.map((p) => (
                  <div key={p.id} className="purchase-row payment-row">
                    <span className="purchase-desc">
                      <strong>{p.notes || 'Pagamento de fatura'}</strong>
                      <small>de {p.account_name ?? 'Conta'}</small>
                    </span>
                    <span className="dim">{formatDayMonth(p.paid_at)}</span>
                    <strong className="credit">+{formatCents(p.amount_cents)}</strong>
                  </div>
                ))}
              </div>
            )}
          </div>
          <footer className="purchase-footer">
            <input
              type="checkbox"
              className="row-select"
              checked={shown.length > 0 && shown.every((r) => selected.has(r.id))}
              title={shown.length > 0 && shown.every((r) => selected.has(r.id)) ? 'Desmarcar todas' : 'Selecionar todas'}
              aria-label={shown.length > 0 && shown.every((r) => selected.has(r.id)) ? 'Desmarcar todas' : 'Selecionar todas'}
              onChange={() => setSelected(shown.every((r) => selected.has(r.id)) ? new Set() : new Set(shown.map((r) => r.id)))}
            />
            {selectedRows.length === 0 ? (
              <span>
                {shown.length} de {rows.length} lançamentos
              </span>
            ) : (
              <span className="bulk-actions" data-testid="bulk-actions">
                <b>
                  {selectedRows.length} {selectedRows.length === 1 ? 'selecionado' : 'selecionados'}
                </b>
                <button type="button" className="ghost-button" onClick={() => void bulkReconcile()}>
                  {bulkStatus(selectedRows) === 'pending' ? 'Desconciliar' : 'Conciliar'}
                </button>
                {selectedRows.some((r) => (r.installment_total ?? 0) > 1) &&
                  BULK_SCOPES.map(([sc, label]) => (
                    <button key={sc} type="button" className={bulkScope === sc ? 'chip active' : 'chip'} onClick={() => setBulkScope(sc)}>
                      {label}
                    </button>
                  ))}
                <button type="button" className="danger-button" onClick={() => void bulkDelete()}>
                  Excluir {selectedRows.length}
                </button>
                <button type="button" className="link-button" onClick={clearSelection}>
                  limpar
                </button>
              </span>
            )}
            <span>
              Não conciliado <b>{formatCents(rowTotals(shown).pending)}</b>
            </span>
            <span>
              Conciliado <b>{formatCents(rowTotals(shown).reconciled)}</b>
            </span>
            {paymentsSum > 0 && (
              <span>
                Pago <b>{formatCents(paymentsSum)}</b>
              </span>
            )}
            <span>
              {paymentsSum > 0 ? 'Restante' : 'Total a pagar'} <b>{formatCents(Math.max(0, shownTotal - paymentsSum))}</b>
            </span>
          </footer>
        </section>
      </div>

      {loading && <div className="loading-overlay">Atualizando fatura...</div>}
      {newCardDialog}
      {dialog === 'entry' && card && (
        <NewEntryDialog
          cardId={card.id}
          closingDay={card.closing_day}
          linkedAccountId={card.linked_account_id}
          onClose={() => setDialog(null)}
          onSaved={() => {
            setDialog(null);
            void refreshAll();
          }}
        />
      )}
      {dialog === 'payment' && card && invoice && (
        <InvoicePaymentDialog
          card={card}
          invoice={invoice}
          onClose={() => setDialog(null)}
          onPaid={() => {
            setDialog(null);
            void afterInvoiceAction();
          }}
        />
      )}
      {dialog !== null && typeof dialog === 'object' && (
        <EditEntryDialog
          key={dialog.edit.id}
          row={dialog.edit}
          month={month}
          running={balances.get(dialog.edit.id) ?? 0}
          startAtDelete={dialog.atDelete}
          onClose={() => setDialog(null)}
          onSaved={() => {
            setDialog(null);
            void refreshAll();
          }}
          onDelete={(scope) => deleteRow(dialog.edit, scope)}
        />
      )}
    </section>
  );
}

const BULK_SCOPES: readonly (readonly [Scope, string])[] = [
  ['single', 'Esta parcela'],
  ['future', 'Esta e próximas'],
  ['all', 'Toda a série'],
];

// Controls inside a row act on their own; a click elsewhere opens the editor.
const stop = (e: MouseEvent) => e.stopPropagation();
