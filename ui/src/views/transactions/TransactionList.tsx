import { useMemo } from 'react';
import type { RefObject } from 'react';
import { ArrowLeftRight, Repeat, TrendingDown, TrendingUp } from 'lucide-react';
import { BankLogo } from '../../components/BankLogo';
import { WindowedList } from '../../components/WindowedList';
import { dayHeading, formatAmount, formatDayMonth, formatReais, localToday } from '../../lib/format';
import type { DayGroup, TxRow } from '../../lib/ledger';
import { isCredit } from '../../lib/ledger';

const STATUS_TEXT: Record<string, string> = { confirmed: 'Confirmado', pending: 'Pendente', scheduled: 'Agendado' };

// One line of the windowed list: a day's heading or one of its rows.
type Line = { kind: 'day'; group: DayGroup } | { kind: 'row'; row: TxRow };

export function listLines(groups: readonly DayGroup[]): Line[] {
  const out: Line[] = [];
  for (const g of groups) {
    out.push({ kind: 'day', group: g });
    for (const row of g.rows) out.push({ kind: 'row', row });
  }
  return out;
}

const lineKey = (l: Line) => (l.kind === 'day' ? `day:${l.group.date}` : l.row.id);
const lineKind = (l: Line) => l.kind;

// The rows grouped by day, drawn a screenful at a time; the placeholders
// while the first page loads and the sentinel that asks for the next page.
export function TransactionList({
  groups,
  empty,
  firstLoad,
  loadingMore,
  today,
  selection,
  onToggle,
  onOpen,
  sentinel,
}: {
  groups: readonly DayGroup[];
  empty: boolean;
  firstLoad: boolean;
  loadingMore: boolean;
  today: string;
  selection: ReadonlySet<string>;
  onToggle: (id: string) => void;
  onOpen: (row: TxRow) => void;
  sentinel: RefObject<HTMLDivElement | null>;
}) {
  const lines = useMemo(() => listLines(groups), [groups]);
  const todayLocal = localToday();
  return (
    <div className="tx-list" data-testid="tx-list" data-count={lines.length}>
      {firstLoad ? [0, 1, 2, 3, 4, 5].map((i) => <div key={i} className="tx-row placeholder" />) : null}
      {empty && <p className="dim empty">Nenhuma transação encontrada.</p>}
      <WindowedList
        items={lines}
        keyOf={lineKey}
        kindOf={lineKind}
        estimate={46}
        render={(l) =>
          l.kind === 'day' ? (
            <div className="day-head">
              <strong>{dayHeading(l.group.date, todayLocal)}</strong>
              <span>
                Entradas <span className="positive">+{formatAmount(l.group.inflow)}</span>
              </span>
              <span>
                Saídas <span className="negative">−{formatAmount(l.group.outflow)}</span>
              </span>
            </div>
          ) : (
            <Row
              row={l.row}
              today={today}
              checked={selection.has(l.row.id)}
              onCheck={() => onToggle(l.row.id)}
              onOpen={() => onOpen(l.row)}
            />
          )
        }
      />
      <div ref={sentinel} className="sentinel" />
      {loadingMore && <div className="spinner" />}
    </div>
  );
}

function Row({
  row,
  today,
  checked,
  onCheck,
  onOpen,
}: {
  row: TxRow;
  today: string;
  checked: boolean;
  onCheck: () => void;
  onOpen: () => void;
}) {
  const credit = isCredit(row);
  const Icon = row.type === 'transfer' ? ArrowLeftRight : row.type === 'income' ? TrendingUp : TrendingDown;
  const future = row.date > today;
  return (
    <div className="tx-row" data-row-id={row.id} data-description={row.description} onClick={onOpen}>
      <input
        type="checkbox"
        checked={checked}
        onClick={(e) => e.stopPropagation()}
        onChange={onCheck}
        aria-label="Selecionar"
      />
      <span className="tx-date">{formatDayMonth(row.date)}</span>
      <span className={`status-dot status-${row.status}`} />
      <Icon size={14} />
      <span className="tx-desc">
        <strong title={row.description || undefined}>{row.description || 'Sem descrição'}</strong>
        <span className="dim">
          <span className="cat-dot" style={{ background: row.category_color ?? '#94a3b8' }} />
          {row.category_name} · {STATUS_TEXT[row.status] ?? row.status}
          {row.recurrence_group_id && <Repeat size={11} aria-label="Série" />}
        </span>
      </span>
      <span className="tx-account">
        <BankLogo slug={row.account_bank_slug} initial={row.account_name} size={20} />
        <span className="tx-account-name" title={row.account_name ?? undefined}>
          {row.account_name ?? '—'}
        </span>
      </span>
      <span className={credit ? 'tx-amount positive' : 'tx-amount negative'}>
        {credit ? '+' : '−'}
        {formatReais(row.amount)}
      </span>
      <span className={future ? 'tx-running future' : 'tx-running'} title={future ? 'Saldo previsto' : undefined}>
        {formatReais(row.running_balance ?? 0)}
      </span>
    </div>
  );
}
