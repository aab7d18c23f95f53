import { useState } from 'react';
import { changeText, dueDate, forecast } from '../../lib/dashboard';
import { formatCents, formatDate, formatReais, parseLocalDate } from '../../lib/format';
import type { TxRow } from '../../lib/ledger';
import { monthLabel } from '../../lib/periods';
import type { CardInvoice, CategoryExpense } from '../../services/contract';


const monthText = (month: string) =>
  monthLabel(new Date(Number(month.slice(0, 4)), Number(month.slice(5, 7)) - 1, 1, 12));

export function CategoryPanel({
  categories,
  last,
}: {
  categories: CategoryExpense[];
  last: { total: number; label: string };
}) {
  const [hover, setHover] = useState<number | null>(null);
  const total = categories.reduce((s, c) => s + c.total, 0);
  const change = changeText(total, last);
  const R = 60;
  const C = 2 * Math.PI * R;
  let offset = 0;
  return (
    <div className="dash-panel" data-panel="categories">
      <header className="panel-head">
        <div>
          <h2>Por Categoria</h2>
          <p className="hint">Despesas do periodo selecionado</p>
        </div>
      </header>
      {categories.length === 0 ? (
        <p className="dim">Nenhuma despesa</p>
      ) : (
        <div className="ring-wrap">
          <svg viewBox="0 0 160 160" className="ring" role="img" aria-label="Por Categoria">
            {categories.map((c, i) => {
              const len = total > 0 ? (c.total / total) * C : 0;
              const el = (
                <circle
                  key={c.category_id}
                  cx={80}
                  cy={80}
                  r={R}
                  fill="none"
                  stroke={c.color}
                  strokeWidth={hover === i ? 22 : 18}
                  strokeDasharray={`${len} ${C - len}`}
                  strokeDashoffset={-offset}
                  transform="rotate(-90 80 80)"
                  onMouseEnter={() => setHover(i)}
                  onMouseLeave={() => setHover(null)}
                />
              );
              offset += len;
              return el;
            })}
            <text x={80} y={74} textAnchor="middle" className="ring-label">
              Total
            </text>
            <text x={80} y={92} textAnchor="middle" className="ring-value">
              {formatReais(total)}
            </text>
          </svg>
          <div className="ring-side">
            {change && <span className="hint" data-testid="category-change">{change}</span>}
            {hover !== null && categories[hover] && (
              <span className="chart-tip-inline">
                {categories[hover].category_name} · {formatReais(categories[hover].total)} ·{' '}
                {total > 0 ? ((categories[hover].total / total) * 100).toFixed(1) : '0.0'}%
              </span>
            )}
            <ul className="ring-legend">
              {categories.map((c) => (
                <li key={c.category_id}>
                  <span className="cat-dot" style={{ background: c.color }} />
                  <span className="ring-name">{c.category_name}</span>
                  <span className="num">{formatReais(c.total)}</span>
                </li>
              ))}
            </ul>
          </div>
        </div>
      )}
    </div>
  );
}

export interface CardRow {
  id: string;
  name: string;
  color?: string | null;
  due_day: number;
  invoice: Pick<CardInvoice, 'reference_month' | 'status' | 'total_cents'> | null;
}

export function InvoicePanel({ cards }: { cards: CardRow[] | null }) {
  return (
    <div className="dash-panel" data-panel="invoices">
      <header className="panel-head">
        <div>
          <h2>Proximas faturas</h2>
          <p className="hint">Proxima fatura em aberto por cartao</p>
        </div>
      </header>
      {cards === null ? (
        <p className="dim">Carregando faturas...</p>
      ) : cards.length === 0 ? (
        <p className="dim">Nenhum cartao cadastrado</p>
      ) : (
        <ul className="invoice-rows">
          {cards.map((c) => (
            <li key={c.id} data-card={c.name}>
              <span className="cat-dot" style={{ background: c.color || '#4ee3da' }} />
              <div className="invoice-main">
                <strong>{c.name}</strong>
                <span className="hint">
                  {c.invoice
                    ? `${monthText(c.invoice.reference_month)} · Vence ${formatDate(dueDate(c.invoice.reference_month, c.due_day))} · ${
                        c.invoice.status === 'closed' ? 'fechada' : 'aberta'
                      }`
                    : ` · Vence dia ${c.due_day} · aberta`}
                </span>
              </div>
              <span className="num">{formatCents(c.invoice?.total_cents ?? 0)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function ForecastPanel({
  rows,
  error,
  today,
  rangeStart,
}: {
  rows: TxRow[] | null;
  error: string | null;
  today: string;
  rangeStart: string;
}) {
  const [fixedOnly, setFixedOnly] = useState(false);
  const f = forecast(rows ?? [], today, fixedOnly);
  const start = parseLocalDate(rangeStart) ?? new Date();
  const list = (title: string, items: TxRow[], sign: '+' | '-') => (
    <div className="forecast-list">
      <h3>
        {title} <span className="count">{items.length}</span>
      </h3>
      <ul>
        {items.map((r) => (
          <li key={r.id}>
            <span className="cat-dot" style={{ background: r.category_color || '#64748b' }} />
            <div className="forecast-main">
              <span className="forecast-desc">
                {r.description || r.category_name}
                {r.recurrence_type === 'fixed' && <span className="tag">FIXO</span>}
              </span>
              <span className="hint">
                {formatDate(r.date)} · {r.category_name ?? ''} · {r.account_name ?? ''}
              </span>
            </div>
            <span className={sign === '+' ? 'num positive' : 'num negative'}>
              {sign === '+' ? '+' : '\u2212'}
              {formatReais(Math.abs(r.amount))}
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
  return (
    <div className="dash-panel forecast-panel" data-panel="forecast">
      <header className="panel-head">
        <div>
          <h2>Receitas | Despesas</h2>
          <p className="hint">Previstas · {monthLabel(start)}</p>
        </div>
        <div className="segmented">
          <button type="button" className={!fixedOnly ? 'chip active' : 'chip'} onClick={() => setFixedOnly(false)}>
            Todas
          </button>
          <button type="button" className={fixedOnly ? 'chip active' : 'chip'} onClick={() => setFixedOnly(true)}>
            Fixas
          </button>
        </div>
      </header>
      {rows === null ? (
        <p className="dim">Carregando transacoes...</p>
      ) : error ? (
        <p className="error-box">{error}</p>
      ) : f.ahead.length === 0 ? (
        <p className="dim">
          {fixedOnly ? 'Nenhuma transacao fixa prevista ate o fim do mes' : 'Nenhuma transacao prevista ate o fim do mes'}
        </p>
      ) : f.incomes.length + f.expenses.length === 0 ? (
        <p className="dim">Nenhuma transacao no periodo</p>
      ) : (
        <>
          <div className="forecast-net">
            <span className="tile-label">Saldo previsto</span>
            <strong className={f.net >= 0 ? 'positive' : 'negative'} data-testid="forecast-net">
              {f.net >= 0 ? '+' : '\u2212'}
              {formatReais(Math.abs(f.net))}
            </strong>
            <span className="hint">
              Receitas {formatReais(f.inSum)} · Despesas {formatReais(f.outSum)}
            </span>
          </div>
          {list('Receitas previstas', f.incomes, '+')}
          {list('Despesas previstas', f.expenses, '-')}
        </>
      )}
    </div>
  );
}
