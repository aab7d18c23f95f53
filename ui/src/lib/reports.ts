// The reports' periods, models and the summary reading they open with.
import { toDateText } from './format';
import type { Range } from './dashboard';

export type ReportPeriod = 'month' | '30d' | '90d' | '12m';

export const REPORT_PERIODS: readonly (readonly [ReportPeriod, string])[] = [
  ['month', 'Este mes'],
  ['30d', '30 dias'],
  ['90d', '90 dias'],
  ['12m', '12 meses'],
];

const DAYS: Record<Exclude<ReportPeriod, 'month'>, number> = { '30d': 30, '90d': 90, '12m': 365 };

export function reportRange(period: ReportPeriod, today: Date): Range {
  const y = today.getFullYear();
  const m = today.getMonth();
  const d = today.getDate();
  const to = toDateText(new Date(y, m, d, 12));
  if (period === 'month') return { dateFrom: toDateText(new Date(y, m, 1, 12)), dateTo: to };
  return { dateFrom: toDateText(new Date(y, m, d - (DAYS[period] - 1), 12)), dateTo: to };
}

export type Section = 'summary' | 'flow' | 'categories' | 'accounts' | 'largest';

export interface ReportModel {
  id: 'executive' | 'cashflow' | 'categories' | 'accounts';
  label: string;
  description: string;
  sections: readonly Section[];
}

export const REPORT_MODELS: readonly ReportModel[] = [
  {
    id: 'executive',
    label: 'Executivo',
    description: 'Visao consolidada com resultado, liquidez, maiores gastos e alertas.',
    sections: ['summary', 'flow', 'categories', 'accounts', 'largest'],
  },
  {
    id: 'cashflow',
    label: 'Fluxo de caixa',
    description: 'Entradas, saidas, saldo acumulado e evolucao diaria do periodo.',
    sections: ['summary', 'flow', 'largest'],
  },
  {
    id: 'categories',
    label: 'Categorias',
    description: 'Composicao das despesas e concentracao por tipo de gasto.',
    sections: ['summary', 'categories', 'largest'],
  },
  {
    id: 'accounts',
    label: 'Contas',
    description: 'Saldos por conta e comportamento mensal por relacionamento.',
    sections: ['summary', 'flow', 'accounts'],
  },
];

export interface SummaryFigures {
  month_income: number;
  month_expense: number;
  net_month: number;
}

// What is left of the income, in percent; 0 without income.
export function savingsRate(s: SummaryFigures): number {
  return s.month_income > 0 ? (s.net_month / s.month_income) * 100 : 0;
}

const oneDecimal = new Intl.NumberFormat('pt-BR', { maximumFractionDigits: 1 });
export const percentText = (v: number) => `${oneDecimal.format(v).replace('-', '\u2212')}%`;

export function reading(s: SummaryFigures, top: { category_name: string; percentage: number } | null | undefined): string {
  if (s.month_income === 0 && s.month_expense === 0) {
    return 'Nao ha movimentacao suficiente no periodo para gerar uma leitura conclusiva.';
  }
  const positive = s.net_month >= 0;
  if (top && positive) {
    return `Resultado positivo no periodo. A maior pressao de despesa esta em ${top.category_name}, com ${top.percentage}% do total.`;
  }
  if (top) {
    return `Resultado negativo no periodo. Priorize a revisao de ${top.category_name}, que concentra ${top.percentage}% das despesas.`;
  }
  return positive
    ? 'Resultado positivo no periodo, com despesas distribuidas sem categoria dominante.'
    : 'Resultado negativo no periodo, sem categorias suficientes para apontar a principal causa.';
}

interface ExpenseLike {
  type: string;
  amount: number;
  transfer_destination_account_id?: string | null;
  transfer_role?: string | null;
}

// Spending rows (expenses, and transfers leaving the user's accounts), the
// largest eight, among the rows fetched.
export function largestExpenses<T extends ExpenseLike>(rows: readonly T[]): T[] {
  return rows
    .filter(
      (r) =>
        r.transfer_role !== 'in' &&
        (r.type === 'expense' || (r.type === 'transfer' && !r.transfer_destination_account_id)),
    )
    .sort((a, b) => Math.abs(b.amount) - Math.abs(a.amount))
    .slice(0, 8);
}
