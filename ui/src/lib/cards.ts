// Pure rules of the cards screen: months, running balances, day groups and
// the installment split. Months travel as YYYY-MM.

export interface CardRow {
  id: string;
  date: string;
  description: string;
  category: string | null;
  amount_cents: number;
  status: string;
  installment_current: number | null;
  installment_total: number | null;
  installment_group_id: string | null;
  created_at: string;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

export function currentMonth(now: Date = new Date()): string {
  return `${now.getFullYear()}-${pad2(now.getMonth() + 1)}`;
}

export function addMonths(month: string, n: number): string {
  const [y, m] = month.split('-').map(Number);
  const idx = y * 12 + (m - 1) + n;
  return `${Math.floor(idx / 12)}-${pad2((idx % 12) + 1)}`;
}

export function daysInMonth(month: string): number {
  const [y, m] = month.split('-').map(Number);
  return new Date(y, m, 0).getDate();
}

// The month's day `day`, clamped to the month's length (closing day 31 in February).
export function clampedDate(month: string, day: number): string {
  return `${month}-${pad2(Math.min(Math.max(1, day), daysInMonth(month)))}`;
}

// A card whose viewed invoice loaded as paid moves on to the next month,
// unless the user moved the month by hand since selecting the card.
export function advancedMonth(
  viewed: string,
  invoice: { reference_month: string; status: string } | null,
  movedByHand: boolean,
): string {
  if (!invoice || movedByHand || invoice.status !== 'paid' || invoice.reference_month !== viewed) return viewed;
  return addMonths(invoice.reference_month, 1);
}

const byDateThenCreated = (a: CardRow, b: CardRow) =>
  a.date < b.date ? -1 : a.date > b.date ? 1 : a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : 0;

// Running balance of each row: rows by date then creation, summed from 0.
export function runningBalances(rows: readonly CardRow[]): Map<string, number> {
  const out = new Map<string, number>();
  let acc = 0;
  for (const r of [...rows].sort(byDateThenCreated)) {
    acc += r.amount_cents;
    out.set(r.id, acc);
  }
  return out;
}

export interface Totals {
  reconciled: number;
  pending: number;
  total: number;
}

export function rowTotals(rows: readonly CardRow[]): Totals {
  let reconciled = 0;
  let pending = 0;
  for (const r of rows) {
    if (r.status === 'reconciled') reconciled += r.amount_cents;
    else pending += r.amount_cents;
  }
  return { reconciled, pending, total: reconciled + pending };
}

// Share reconciled, in whole percent; 100 when nothing is owed.
export function reconciledPercent(t: Totals): number {
  return t.total > 0 ? Math.round((t.reconciled / t.total) * 100) : 100;
}

export type RowFilter = 'all' | 'reconciled' | 'pending' | 'installments' | 'credits';

export const ROW_FILTERS: readonly (readonly [RowFilter, string])[] = [
  ['all', 'Todos'],
  ['reconciled', 'Conciliados'],
  ['pending', 'Não conciliados'],
  ['installments', 'Parcelados'],
  ['credits', 'Estornos'],
];

export function matchesFilter(r: CardRow, f: RowFilter): boolean {
  switch (f) {
    case 'reconciled':
      return r.status === 'reconciled';
    case 'pending':
      return r.status !== 'reconciled';
    case 'installments':
      return (r.installment_total ?? 0) > 1;
    case 'credits':
      return r.amount_cents < 0;
    default:
      return true;
  }
}

export function visibleRows(rows: readonly CardRow[], filter: RowFilter, search: string, newestFirst: boolean): CardRow[] {
  const q = search.trim().toLowerCase();
  const kept = rows.filter(
    (r) => matchesFilter(r, filter) && (!q || `${r.description} ${r.category ?? ''}`.toLowerCase().includes(q)),
  );
  kept.sort(byDateThenCreated);
  if (newestFirst) kept.reverse();
  return kept;
}

export interface DayGroup {
  date: string;
  rows: CardRow[];
  sum: number;
}

// Consecutive rows of one date under one head, in list order.
export function groupByDay(rows: readonly CardRow[]): DayGroup[] {
  const out: DayGroup[] = [];
  for (const r of rows) {
    const last = out[out.length - 1];
    if (last && last.date === r.date) {
      last.rows.push(r);
      last.sum += r.amount_cents;
    } else out.push({ date: r.date, rows: [r], sum: r.amount_cents });
  }
  return out;
}

const MONTHS_UPPER = ['JANEIRO', 'FEVEREIRO', 'MARÇO', 'ABRIL', 'MAIO', 'JUNHO', 'JULHO', 'AGOSTO', 'SETEMBRO', 'OUTUBRO', 'NOVEMBRO', 'DEZEMBRO'];
const WEEKDAYS_UPPER = ['DOMINGO', 'SEGUNDA-FEIRA', 'TERÇA-FEIRA', 'QUARTA-FEIRA', 'QUINTA-FEIRA', 'SEXTA-FEIRA', 'SÁBADO'];
export const MONTH_NAMES = ['Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', 'Agosto', 'Setembro', 'Outubro', 'Novembro', 'Dezembro'];

// "05 DE JANEIRO · SEGUNDA-FEIRA", written without the system locale.
export function dayHead(date: string): string {
  const [y, m, d] = date.split('-').map(Number);
  const wd = new Date(y, m - 1, d, 12).getDay();
  return `${pad2(d)} DE ${MONTHS_UPPER[m - 1]} · ${WEEKDAYS_UPPER[wd]}`;
}

// "Janeiro · 2027"
export function monthTitle(month: string): string {
  const [y, m] = month.split('-').map(Number);
  return `${MONTH_NAMES[m - 1]} · ${y}`;
}

// Whole days from now to the date at local noon, rounded up.
export function daysUntil(date: string, now: Date = new Date()): number {
  const [y, m, d] = date.split('-').map(Number);
  return Math.ceil((new Date(y, m - 1, d, 12).getTime() - now.getTime()) / 86_400_000);
}

export interface Split {
  total: number;
  first: number;
  rest: number;
  n: number;
}

// Every installment gets floor(total ÷ n) cents and the first the remainder too.
export function splitInstallments(total: number, n: number): Split {
  const rest = Math.floor(total / n);
  return { total, n, rest, first: total - rest * (n - 1) };
}

export const clampInstallments = (text: string | number): number => {
  const n = Math.trunc(Number(text));
  return Number.isFinite(n) && String(text).trim() !== '' ? Math.min(48, Math.max(2, n)) : 2;
};

export type Scope = 'single' | 'future' | 'all';

// Series scopes apply to installments only; anything else is deleted alone.
export function scopeChoices(row: Pick<CardRow, 'installment_current' | 'installment_total'>): Scope[] {
  return (row.installment_total ?? 0) > 1 ? ['single', 'future', 'all'] : ['single'];
}

export interface DeckInvoice {
  card_id: string;
  reference_month: string;
  status: string;
  total_cents: number;
  paid_cents: number;
  due_date: string | null;
}

export interface DeckFace {
  status: string;
  amountCents: number;
  dueDate: string | null;
}

// What a card's face shows: its current unpaid invoice (the loaded one for
// the selected card, else the first unpaid from the viewed month on, else
// its first unpaid), or its own current-invoice fields.
export function deckFace(
  card: { id: string; current_invoice_status: string | null; current_invoice_total_cents: number | null },
  allInvoices: readonly DeckInvoice[],
  viewedMonth: string,
  loaded: DeckInvoice | null,
): DeckFace {
  const unpaid = allInvoices
    .filter((i) => i.card_id === card.id && i.status !== 'paid')
    .sort((a, b) => a.reference_month.localeCompare(b.reference_month));
  const current =
    (loaded && loaded.card_id === card.id && loaded.status !== 'paid' ? loaded : null) ??
    unpaid.find((i) => i.reference_month >= viewedMonth) ??
    unpaid[0] ??
    null;
  if (current) return { status: current.status, amountCents: Math.max(0, current.total_cents - current.paid_cents), dueDate: current.due_date };
  if (card.current_invoice_status === 'paid') return { status: 'open', amountCents: 0, dueDate: null };
  return { status: card.current_invoice_status ?? 'open', amountCents: card.current_invoice_total_cents ?? 0, dueDate: null };
}

export const STATUS_LABEL: Readonly<Record<string, string>> = { open: 'Aberta', closed: 'Fechada', paid: 'Paga' };
