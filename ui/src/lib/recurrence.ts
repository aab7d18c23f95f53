// The recurrence picker's value and the texts it shows under the fields.
import { formatReais, parseLocalDate } from './format';

export type RecurrenceType = 'single' | 'fixed' | 'installment' | 'custom_days';
export type Frequency = 'weekly' | 'biweekly' | 'monthly' | 'yearly';

export interface Recurrence {
  type: RecurrenceType;
  count?: number;
  frequency?: Frequency;
  interval?: number;
  adjust_weekend?: boolean;
}

export const SINGLE: Recurrence = { type: 'single' };

export const RECURRENCE_TYPES: readonly [RecurrenceType, string][] = [
  ['single', 'Unico'],
  ['fixed', 'Fixo'],
  ['installment', 'Parcelado'],
  ['custom_days', 'Personaliz.'],
];

export const FREQUENCIES: readonly [Frequency, string][] = [
  ['weekly', 'Semanal'],
  ['biweekly', 'Quinzenal'],
  ['monthly', 'Mensal'],
  ['yearly', 'Anual'],
];

// Choosing a type starts a new value, keeping what that type shares with
// the old one.
export function chooseType(v: Recurrence, type: RecurrenceType): Recurrence {
  switch (type) {
    case 'fixed':
      return { type, frequency: v.frequency ?? 'monthly' };
    case 'installment':
      return { type, count: v.count ?? 2 };
    case 'custom_days':
      return { type, count: v.count ?? 4, interval: v.interval ?? 7 };
    default:
      return { type: 'single' };
  }
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

export function countBounds(type: RecurrenceType): [number, number] {
  return type === 'installment' ? [2, 360] : [1, 120];
}

export function clampCount(type: RecurrenceType, text: string): number {
  const [lo, hi] = countBounds(type);
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? lo : clamp(n, lo, hi);
}

export function clampInterval(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 1 : Math.max(1, n);
}

export function countLabel(type: RecurrenceType): string {
  return 'Quantidade de ' + (type === 'installment' ? 'parcelas' : 'repeticoes');
}

// The lines under the count: the installment split, or how many rows a
// custom series creates.
export function recurrencePreview(v: Recurrence, total: number): string[] {
  if (v.type === 'installment' && (v.count ?? 0) >= 2 && total > 0) {
    const n = v.count as number;
    return [`Parcelado em ${n}x de ${formatReais(total / n)}`, `Descricao sera "... 1/${n}", "... 2/${n}" etc.`];
  }
  if (v.type === 'custom_days' && v.count !== undefined) {
    return [`Serao criadas ${v.count} ${v.count === 1 ? 'transacao' : 'transacoes'}.`];
  }
  return [];
}

export function nextOccurrenceText(v: Recurrence, today: string): string | null {
  if (v.type !== 'custom_days' || !v.interval || !v.count) return null;
  const d = parseLocalDate(today);
  if (!d) return null;
  d.setDate(d.getDate() + v.interval);
  const text = d.toLocaleDateString('pt-BR', { day: '2-digit', month: 'short', year: 'numeric' });
  return `Proximo lancamento em ${text}`;
}

// The recurrence fields of the series commands; unset ones are null.
export function recurrenceFields(v: Recurrence) {
  return {
    recurrence_type: v.type,
    recurrence_frequency: v.type === 'fixed' ? (v.frequency ?? null) : null,
    recurrence_interval: v.type === 'custom_days' ? (v.interval ?? null) : null,
    recurrence_count: v.type === 'installment' || v.type === 'custom_days' ? (v.count ?? null) : null,
    recurrence_adjust_weekend: v.adjust_weekend ?? false,
  };
}

