import { useState } from 'react';
import { Modal } from '../../components/Modal';
import { STATUS_LABEL, calculatorPlan, invoiceForecast, invoicePaidCents, monthAbbr, spendingByCategory } from '../../lib/cards';
import type { CalcMode, CardRow, DeckInvoice } from '../../lib/cards';
import { formatCents, formatDayMonth } from '../../lib/format';
import { MonthStepper } from './MonthStepper';
import type {
  Card,
  CardInvoice,
  CardInvoiceMetrics,
  InstallmentPurchase,
  InvoicePaymentEntry,
} from '../../services/contract';

const pct = (used: number, limit: number) => (limit > 0 ? Math.round((used / limit) * 100) : 0);
const barClass = (p: number) => (p > 80 ? 'progress danger' : p > 60 ? 'progress warning' : 'progress');

function Line({ label, value, testId }: { label: string; value: string; testId?: string }) {
  return (
    <p className="rail-line">
      <span>{label}</span>
      <strong data-testid={testId}>{value}</strong>
    </p>
  );
}

// "17 dez": a due date as day and abbreviated month, without a dot.
const dayAbbr = (date: string) => `${Number(date.slice(8, 10))} ${monthAbbr(date)}`;

export interface RailProps {
  card: Card;
  month: string;
  onMonth: (m: string) => void;
  invoice: CardInvoice | null;
  rows: readonly CardRow[];
  payments: readonly InvoicePaymentEntry[];
  metrics: CardInvoiceMetrics | null;
  metricsLoading: boolean;
  installments: readonly InstallmentPurchase[];
  cardInvoices: readonly DeckInvoice[];
  onClose: () => void;
  onPay: () => void;
}

// The column beside the purchase list: period, the invoice's figures, the
// limit, installment purchases, a calculator, categories and the coming invoices.
export function InvoiceRail(p: RailProps) {
  const active = p.installments.filter((i) => i.installments_remaining > 0);
  return (
    <aside className="cards-rail">
      <section className="panel">
        <p className="eyebrow">Período</p>
        <MonthStepper value={p.month} onChange={p.onMonth} name="period" />
      </section>
      {p.metricsLoading && !p.metrics ? (
        <>
          <section className="panel placeholder" />
          <section className="panel placeholder" />
          <section className="panel placeholder" />
        </>
      ) : (
        p.metrics && <MetricsPanels {...p} metrics={p.metrics} />
      )}
      {active.length > 0 && <InstallmentsTile active={active} />}
      <Calculator />
      <CategoryPanel rows={p.rows} />
      <ForecastPanel {...p} />
    </aside>
  );
}

function MetricsPanels({ metrics: m, invoice, payments, onClose, onPay }: RailProps & { metrics: CardInvoiceMetrics }) {
  const [allPayments, setAllPayments] = useState(false);
  const paidSum = payments.reduce((s, x) => s + x.amount_cents, 0);
  const outstanding = invoice ? Math.max(0, invoice.total_cents - invoicePaidCents(invoice, payments)) : 0;
  const usedPct = pct(m.used_cents, m.credit_limit_cents);
  const shownPayments = allPayments ? payments : payments.slice(0, 2);
  return (
    <>
      <section className="panel" data-testid="metrics">
        <p className="eyebrow rail-line">
          <span>Fatura atual</span>
          <span className="tag">{STATUS_LABEL[m.status] ?? m.status}</span>
        </p>
        <Line label="Fechamento" value={`dia ${m.closing_day}`} />
        {m.due_date && <Line label="Vencimento" value={dayAbbr(m.due_date)} />}
        <Line label="Fatura anterior" value={formatCents(m.previous_invoice_total_cents)} />
        <Line label="Conciliado" value={formatCents(m.reconciled_cents)} testId="metric-reconciled" />
        <Line label="Nao conciliado" value={formatCents(m.pending_cents)} testId="metric-pending" />
        <Line label="Despesas brutas" value={formatCents(m.gross_expenses_cents)} />
        {m.credits_cents > 0 && <Line label="Creditos" value={`+ ${formatCents(m.credits_cents)}`} />}
        <Line label="Total liquido" value={formatCents(m.invoice_total_cents)} />
        {/* What is still to pay on it: nothing once it is paid. */}
        <Line label="A pagar" value={formatCents(invoice ? outstanding : m.invoice_total_cents)} testId="metric-to-pay" />
        {payments.length > 0 && (
          <div className="rail-payments" data-testid="payments">
            <p className="eyebrow">Histórico de pagamentos</p>
            {shownPayments.map((x) => (
              <p key={x.id} className="rail-line">
                <span>
                  {formatDayMonth(x.paid_at)} · {x.account_name ?? 'Conta'}
                </span>
                <span>− {formatCents(x.amount_cents)}</span>
              </p>
            ))}
            {!allPayments && payments.length > 2 && (
              <button type="button" className="link-button" onClick={() => setAllPayments(true)}>
                Ver todos ({payments.length})
              </button>
            )}
            <Line label="Total pago" value={formatCents(paidSum)} />
            {outstanding > 0 && <Line label="Saldo restante" value={formatCents(outstanding)} />}
          </div>
        )}
        {m.status === 'open' ? (
          <button type="button" className="ghost-button" onClick={onClose}>
            Fechar fatura
          </button>
        ) : m.status === 'closed' ? (
          <button type="button" className="primary-button" onClick={onPay}>
            Lancar pagamento
          </button>
        ) : (
          <span className="tag">Fatura paga</span>
        )}
      </section>
      <section className="panel">
        <p className="eyebrow">Detalhamento</p>
        <Line label="Despesas fixas / parcelas" value={formatCents(m.fixed_expenses_cents)} />
        <Line label="Parcelas futuras" value={formatCents(m.future_installments_cents)} />
        <p className="dim">em faturas seguintes</p>
      </section>
      <section className="panel" data-testid="limit-panel">
        <p className="eyebrow">Limite</p>
        <Line label="Limite total" value={formatCents(m.credit_limit_cents)} />
        {/* What each unpaid invoice still holds of the limit, so the lines add up to the total. */}
        <Line label="Fatura atual" value={formatCents(m.invoice_used_cents)} testId="limit-invoice" />
        <Line label="Parcelas comprometidas" value={formatCents(m.installments_used_cents)} testId="limit-installments" />
        <p className="dim">em faturas futuras</p>
        {m.other_invoices_used_cents > 0 && (
          <>
            <Line label="Outras faturas em aberto" value={formatCents(m.other_invoices_used_cents)} testId="limit-others" />
            <p className="dim">anteriores não pagas e compras das próximas faturas</p>
          </>
        )}
        <Line label="Total comprometido" value={formatCents(m.used_cents)} testId="limit-committed" />
        <p className="rail-line">
          <span>Disponivel</span>
          <strong className={m.available_cents < 0 ? 'warn' : ''}>
            {m.available_cents < 0 && '⚠ '}
            {formatCents(m.available_cents)}
          </strong>
        </p>
        <div className={barClass(usedPct)}>
          <span style={{ width: `${Math.min(100, Math.max(0, usedPct))}%` }} />
        </div>
        <p className="dim">{usedPct > 100 ? `${usedPct}% acima do limite` : `${usedPct}% comprometido`}</p>
      </section>
    </>
  );
}

const ativas = (n: number) => `${n} ${n === 1 ? 'ativa' : 'ativas'}`;

function InstallmentsTile({ active }: { active: readonly InstallmentPurchase[] }) {
  const [open, setOpen] = useState(false);
  const owed = active.reduce((s, i) => s + i.remaining_balance_cents, 0);
  return (
    <section className="panel" data-testid="installments">
      <p className="eyebrow rail-line">
        <span>Parcelamentos ativos</span>
        <span>{ativas(active.length)}</span>
      </p>
      <p className="rail-line">
        <span>Compras parceladas</span>
        <strong>{formatCents(owed)}</strong>
      </p>
      <InstallmentList active={active} />
      <button type="button" className="link-button" onClick={() => setOpen(true)}>
        Ver todas
      </button>
      {open && (
        <Modal title="Compras parceladas" subtitle={ativas(active.length)} onClose={() => setOpen(false)} testId="installments-dialog">
          <div className="modal-form">
            {active.length === 0 ? <p className="dim">Nenhuma compra parcelada ativa</p> : <InstallmentList active={active} />}
          </div>
        </Modal>
      )}
    </section>
  );
}

function InstallmentList({ active }: { active: readonly InstallmentPurchase[] }) {
  return (
    <>
      {active.map((i) => (
        <div key={i.group_id} className="installment-item" data-group={i.description}>
          <p className="rail-line">
            <strong>{i.description}</strong>
            <span title={`${i.installment_current_min}ª a ${i.installment_total}ª parcela`}>
              {i.installments_remaining}/{i.installment_total}
            </span>
          </p>
          <p className="rail-line dim">
            <span>{i.category || 'Outros'}</span>
            <span>{formatCents(i.amount_per_installment_cents)}/mês</span>
          </p>
          <p className="rail-line dim">
            <span>Total {formatCents(i.total_purchase_cents)}</span>
            <span>Restam {formatCents(i.remaining_balance_cents)}</span>
          </p>
          <p className="rail-line dim">
            <span>Pago {formatCents(i.total_paid_cents)}</span>
          </p>
          <div className="progress">
            <span style={{ width: `${i.total_purchase_cents > 0 ? Math.min(100, (i.total_paid_cents / i.total_purchase_cents) * 100) : 0}%` }} />
          </div>
        </div>
      ))}
      <Line label="Saldo devedor total" value={formatCents(active.reduce((s, i) => s + i.remaining_balance_cents, 0))} />
    </>
  );
}

function Calculator() {
  const [mode, setMode] = useState<CalcMode>('purchase');
  const [value, setValue] = useState('');
  const [count, setCount] = useState('12');
  const plan = calculatorPlan(value, count, mode);
  return (
    <section className="panel" data-testid="calculator">
      <p className="eyebrow">Calculadora · Parcelas</p>
      <div className="segmented" role="group" aria-label="Modo da calculadora">
        {(
          [
            ['purchase', 'Valor da compra'],
            ['installment', 'Valor da parcela'],
          ] as const
        ).map(([m, l]) => (
          <button key={m} type="button" className={mode === m ? 'chip active' : 'chip'} onClick={() => setMode(m)}>
            {l}
          </button>
        ))}
      </div>
      <div className="form-grid">
        <label className="field">
          Valor
          <input name="calcValue" inputMode="decimal" placeholder="0,00" value={value} onChange={(e) => setValue(e.target.value)} />
        </label>
        <label className="field">
          Parcelas
          <input name="calcCount" inputMode="numeric" value={count} onChange={(e) => setCount(e.target.value)} />
        </label>
      </div>
      {plan ? (
        <div data-testid="calculator-result">
          <Line label="Total da compra" value={formatCents(plan.total)} />
          <Line label="1a parcela" value={formatCents(plan.first)} />
          <Line label={`2a a ${plan.n}a`} value={formatCents(plan.rest)} />
          {plan.first > plan.rest && <p className="dim">Primeira parcela com {formatCents(plan.first - plan.rest)} a mais para fechar o total.</p>}
          {mode === 'installment' && <p className="dim">Valor informado tratado como parcela base.</p>}
        </div>
      ) : (
        <p className="dim">Informe valor e quantidade de parcelas.</p>
      )}
    </section>
  );
}

function CategoryPanel({ rows }: { rows: readonly CardRow[] }) {
  const shares = spendingByCategory(rows);
  const total = shares.reduce((s, c) => s + c.total, 0);
  // The ring: one arc per category, in turn, around a circle of 2πr = 100.
  let at = 0;
  return (
    <section className="panel" data-testid="by-category">
      <p className="eyebrow">Por categoria</p>
      {shares.length === 0 ? (
        <p className="dim">Sem lançamentos no período</p>
      ) : (
        <>
          <div className="category-ring">
            <svg viewBox="0 0 42 42" width="84" height="84" aria-hidden="true">
              {shares.map((c) => {
                const len = (c.total / total) * 100;
                const arc = (
                  <circle key={c.name} cx="21" cy="21" r="15.915" fill="none" stroke={c.color} strokeWidth="5" strokeDasharray={`${len} ${100 - len}`} strokeDashoffset={25 - at} />
                );
                at += len;
                return arc;
              })}
            </svg>
            <span>
              <strong>{shares.length}</strong> CATs
            </span>
            <strong>{formatCents(total)}</strong>
          </div>
          {shares.slice(0, 4).map((c) => (
            <p key={c.name} className="rail-line">
              <span>
                <i className="dot" style={{ background: c.color }} /> {c.name}
              </span>
              <span>{formatCents(c.total)}</span>
            </p>
          ))}
        </>
      )}
    </section>
  );
}

function ForecastPanel({ card, month, invoice, rows, installments, cardInvoices }: RailProps) {
  const rowsTotal = rows.reduce((s, r) => s + r.amount_cents, 0);
  const entries = invoiceForecast(month, card.due_day, cardInvoices, installments, { invoice, rowsTotal });
  return (
    <section className="panel" data-testid="forecast">
      <p className="eyebrow">Próximas faturas</p>
      {entries.map((e) => (
        <div key={e.month} className="forecast-item" data-month={e.month}>
          <span className="chip">
            {monthAbbr(e.month).toUpperCase()} {e.dueDay}
          </span>
          <span>
            <strong>{e.current ? 'Fatura atual' : 'Fatura prevista'}</strong>
            <small>{e.running} parcelas em andamento</small>
          </span>
          <span>
            <strong>{formatCents(e.amountCents)}</strong>
            <small>{e.current ? 'a pagar' : 'estimado'}</small>
          </span>
        </div>
      ))}
    </section>
  );
}
