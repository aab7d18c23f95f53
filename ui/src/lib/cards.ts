// Pure rules of the cards screen: months, running balances, day groups and
// the installment split. Months travel as YYYY-MM.
import type { CreateCardTransactionInput } from '../services/contract';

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
  notes?: string | null;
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

// The invoice a purchase made on `date` (YYYY-MM-DD) goes to: the first
// month whose closing date, the card's closing day clamped to that month, is
// on or after the purchase. Bought after the 5th on a card closing on the
// 5th, it goes to next month's invoice.
export function invoiceMonthFor(date: string, closingDay: number): string {
  const month = date.slice(0, 7);
  return date > clampedDate(month, closingDay) ? addMonths(month, 1) : month;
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

// Calendar days from the local today to the date: a date two days ahead reads
// 2 at any hour (counting hours up to its noon said 3 every morning).
export function daysUntil(date: string, now: Date = new Date()): number {
  const [y, m, d] = date.split('-').map(Number);
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 12);
  return Math.round((new Date(y, m - 1, d, 12).getTime() - today.getTime()) / 86_400_000);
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

// Which card the screen shows: the one asked for when it exists, else the
// one already shown while it exists, else the first.
export function pickCard(ids: readonly string[], asked: string | null | undefined, previous: string | null): string | null {
  if (asked && ids.includes(asked)) return asked;
  if (previous && ids.includes(previous)) return previous;
  return ids[0] ?? null;
}

// The bulk button: everything selected reconciled means undo, else reconcile.
export function bulkStatus(selected: readonly Pick<CardRow, 'status'>[]): 'pending' | 'reconciled' {
  return selected.length > 0 && selected.every((r) => r.status === 'reconciled') ? 'pending' : 'reconciled';
}

// The calculator's value: trimmed; with a comma, points are thousands and the
// comma the decimal mark. Anything not a positive finite number is no value.
export function calculatorCents(text: string): number | null {
  let t = text.trim();
  if (t.includes(',')) t = t.replace(/\./g, '').replace(',', '.');
  const v = Number(t);
  return t !== '' && Number.isFinite(v) && v > 0 ? Math.round(v * 100) : null;
}

export type CalcMode = 'purchase' | 'installment';

export function calculatorPlan(valueText: string, countText: string, mode: CalcMode): Split | null {
  const cents = calculatorCents(valueText);
  if (cents === null) return null;
  const n = clampInstallments(countText);
  return splitInstallments(mode === 'installment' ? cents * n : cents, n);
}

export const CATEGORY_COLORS = ['#4ee3da', '#c8ff4a', '#b08cff', '#ffb547', '#ff5d6c', '#6ef089'];

export interface CategoryShare {
  name: string;
  total: number;
  color: string;
}

// The month's purchases (positive rows) by category name, largest first.
export function spendingByCategory(rows: readonly Pick<CardRow, 'category' | 'amount_cents'>[]): CategoryShare[] {
  const sums = new Map<string, number>();
  for (const r of rows) {
    if (r.amount_cents <= 0) continue;
    const name = r.category || 'Outros';
    sums.set(name, (sums.get(name) ?? 0) + r.amount_cents);
  }
  return [...sums]
    .sort((a, b) => b[1] - a[1])
    .map(([name, total], i) => ({ name, total, color: CATEGORY_COLORS[i % CATEGORY_COLORS.length] }));
}

export interface ForecastEntry {
  month: string;
  dueDay: number;
  current: boolean;
  running: number;
  amountCents: number;
}

// The next four unpaid invoice months of the card from the one the user
// looks at, with what each owes or is expected to owe.
export function invoiceForecast(
  viewed: string,
  dueDay: number,
  invoices: readonly DeckInvoice[],
  installments: readonly { installments_remaining: number; last_date: string }[],
  loaded: { invoice: DeckInvoice | null; rowsTotal: number },
): ForecastEntry[] {
  const byMonth = new Map(invoices.map((i) => [i.reference_month, i]));
  const unpaid = invoices
    .filter((i) => i.status !== 'paid')
    .map((i) => i.reference_month)
    .sort();
  let month = unpaid.find((m) => m >= viewed) ?? unpaid[0] ?? viewed;
  const out: ForecastEntry[] = [];
  // Paid months are skipped; a long run of them still ends.
  for (let guard = 0; out.length < 4 && guard < 600; guard++, month = addMonths(month, 1)) {
    const inv = byMonth.get(month);
    if (inv?.status === 'paid') continue;
    let amount = 0;
    if (inv) amount = inv.total_cents;
    else if (out.length === 0 && loaded.invoice && loaded.invoice.status !== 'paid') amount = loaded.rowsTotal;
    out.push({
      month,
      dueDay: inv?.due_date ? Number(inv.due_date.slice(8, 10)) : Number(clampedDate(month, dueDay).slice(8, 10)),
      current: month === viewed,
      running: installments.filter((p) => p.installments_remaining > 0 && p.last_date.slice(0, 7) >= month).length,
      amountCents: amount,
    });
  }
  return out;
}

const MONTH_ABBR = ['jan', 'fev', 'mar', 'abr', 'mai', 'jun', 'jul', 'ago', 'set', 'out', 'nov', 'dez'];

// "JAN", "FEV"... for a YYYY-MM or YYYY-MM-DD.
export const monthAbbr = (text: string) => MONTH_ABBR[Number(text.slice(5, 7)) - 1] ?? '';

export const FREQUENCIES: readonly (readonly [number, string])[] = [
  [1, 'Mensal'],
  [2, 'Bimestral'],
  [3, 'Trimestral'],
  [6, 'Semestral'],
  [12, 'Anual'],
];

// How many charges a recurring expense gets in the next twelve months.
export const recurringCount = (months: number) => Math.max(1, Math.ceil(12 / months));

// The date k months on, its day clamped to that month's length.
export function addMonthsToDate(date: string, k: number): string {
  return clampedDate(addMonths(date.slice(0, 7), k), Number(date.slice(8, 10)));
}

export type RecurringBase = Pick<CreateCardTransactionInput, 'card_id' | 'description' | 'category' | 'amount_cents' | 'date' | 'notes'> & {
  target_invoice_month: string;
};

// One pending entry per charge, each a frequency further on.
export function recurringInputs(base: RecurringBase, months: number): CreateCardTransactionInput[] {
  return Array.from({ length: recurringCount(months) }, (_, k) => ({
    ...base,
    date: addMonthsToDate(base.date, k * months),
    target_invoice_month: addMonths(base.target_invoice_month, k * months),
    status: 'pending',
    recurrence_months: months,
  }));
}

// An installment's description without its " 3/10" suffix.
export const baseDescription = (d: string) => d.replace(/\s+\d+\/\d+$/, '');

// What moving installments current..total into one invoice adds up to.
export const anticipatedTotal = (current: number, total: number, cents: number) => (total - current + 1) * cents;

// What has been paid on an invoice, whichever way it was paid: its payment
// rows, its stored paid amount and its confirmed credits overlap, so the
// largest counts (summing them would pay twice).
export function invoicePaidCents(
  invoice: { paid_cents?: number | null; amount_paid_cents?: number | null } | null,
  payments: readonly { amount_cents: number }[],
): number {
  const rows = payments.reduce((s, p) => s + p.amount_cents, 0);
  return Math.max(rows, invoice?.paid_cents ?? 0, invoice?.amount_paid_cents ?? 0);
}
