import type { LoanInstallmentRow } from '../services/contract';
import { parseMoney } from './numbers';

export type AmortizationMethod = 'spv' | 'price' | 'sac';

// A typed amount in cents; anything that is not an amount counts as zero.
export const moneyOrZero = (text: string): number => parseMoney(text) ?? 0;

// A typed percentage in basis points: "1,5" and "1.5" are 150; empty or
// unreadable is no rate at all.
export function parseRate(text: string): number | null {
  const t = text.trim().replace(',', '.');
  if (t === '') return null;
  const n = Number(t);
  return Number.isFinite(n) ? Math.round(n * 100) : null;
}

// Two decimals with the Brazilian decimal comma.
export function formatRate(bps: number | null | undefined): string {
  if (bps === null || bps === undefined) return '-';
  return `${(bps / 100).toFixed(2).replace('.', ',').replace('-', '\u2212')}%`;
}

export interface PreviewInput {
  method: AmortizationMethod;
  principal: number;
  typedTotal: number;
  count: number;
  rateBps: number | null;
  iof: number;
  fees: number;
}

// What the dialog expects the backend to schedule: the total and the first
// installment, in cents.
export function loanPreview(p: PreviewInput): { total: number; first: number } {
  const n = Math.max(1, Math.floor(p.count) || 1);
  const i = Math.max(0, p.rateBps ?? 0) / 10000;
  if (p.method === 'spv') return { total: p.typedTotal, first: Math.round(p.typedTotal / n) };
  const basis = p.principal + p.iof + p.fees;
  if (basis <= 0) return { total: 0, first: 0 };
  if (p.method === 'price') {
    const installment = i === 0 ? basis / n : (basis * i) / (1 - Math.pow(1 + i, -n));
    const a = Math.round(installment);
    return { total: a * n, first: a };
  }
  let balance = basis;
  let total = 0;
  let first = 0;
  const base = Math.floor(basis / n);
  const extra = basis % n;
  for (let k = 0; k < n; k++) {
    const part = base + (k < extra ? 1 : 0);
    const installment = part + Math.round(balance * i);
    if (k === 0) first = installment;
    total += installment;
    balance = Math.max(0, balance - part);
  }
  return { total, first };
}

export interface LoanSummary {
  average: number;
  paidCount: number;
  paidValue: number;
  open: number;
  planned: number;
}

// The side panel of the creation dialog: installments before the current
// one are taken as already paid.
export function loanSummary(total: number, first: number, count: number, current: number): LoanSummary {
  const n = Math.max(1, Math.floor(count) || 1);
  const k = Math.min(Math.max(current - 1, 0), n);
  return {
    average: first || Math.round(total / n),
    paidCount: k,
    paidValue: first * k,
    open: Math.max(0, total - first * k),
    planned: n - k,
  };
}

// Whole days from one YYYY-MM-DD date to another.
export function daysBetween(from: string, to: string): number {
  const a = Date.UTC(+from.slice(0, 4), +from.slice(5, 7) - 1, +from.slice(8, 10));
  const b = Date.UTC(+to.slice(0, 4), +to.slice(5, 7) - 1, +to.slice(8, 10));
  return Math.round((b - a) / 86400000);
}

export const withinDays = (date: string | null | undefined, today: string, days: number): boolean => {
  if (!date || !/^\d{4}-\d{2}-\d{2}/.test(date)) return false;
  const d = daysBetween(today, date.slice(0, 10));
  return d >= 0 && d <= days;
};

// Unpaid installments due in the next 30 days, summed.
export function dueSoonCents(
  list: readonly Pick<LoanInstallmentRow, 'status' | 'due_date' | 'amount_cents'>[],
  today: string,
): number {
  return list
    .filter((x) => x.status !== 'paid' && withinDays(x.due_date, today, 30))
    .reduce((s, x) => s + x.amount_cents, 0);
}
