import type { InvestmentRow } from '../services/contract';
import { withinDays } from './loans';

export const INVESTMENT_TYPES = [
  ['fixed_income', 'Renda fixa', 'CDB, LCI, RDB'],
  ['treasury', 'Tesouro', 'Titulos publicos'],
  ['fund', 'Fundo', 'FI, FII, ETF'],
  ['stock', 'Ações', 'Bolsa e BDRs'],
  ['crypto', 'Cripto', 'Exchange ou wallet'],
  ['savings', 'Poupança', 'Conta poupança'],
  ['other', 'Outro', 'Ativo manual'],
] as const;

export const typeLabel = (t: string): string => INVESTMENT_TYPES.find(([v]) => v === t)?.[1] ?? t;

// Gain over the applied value in percent, two decimals; nothing applied, 0.
// Rounded in hundredths of a percent first: 1.250,50 over 10.000,00 is
// 12,51%, not the 12,50% that binary floating point would print.
export function yieldPercent(yieldCents: number, invested: number): string {
  const hundredths = invested > 0 ? Math.sign(yieldCents) * Math.round(Math.abs(yieldCents * 10000) / invested) : 0;
  return (hundredths / 100).toFixed(2).replace('.', ',').replace('-', '\u2212');
}

export interface InvestmentTotals {
  current: number;
  invested: number;
  yieldCents: number;
  maturing: number;
}

// The tiles count only the active positions.
type Position = Pick<InvestmentRow, 'status' | 'current_value_cents' | 'invested_cents' | 'yield_cents' | 'maturity_date'>;

export function investmentTotals(list: readonly Position[], today: string): InvestmentTotals {
  const active = list.filter((x) => x.status === 'active');
  return {
    current: active.reduce((s, x) => s + x.current_value_cents, 0),
    invested: active.reduce((s, x) => s + x.invested_cents, 0),
    yieldCents: active.reduce((s, x) => s + x.yield_cents, 0),
    maturing: active.filter((x) => withinDays(x.maturity_date, today, 30)).length,
  };
}
