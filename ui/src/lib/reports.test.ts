import { describe, expect, it } from 'vitest';
import { largestExpenses, percentText, reading, reportRange, savingsRate } from './reports';

const day = (text: string) => {
  const [y, m, d] = text.split('-').map(Number);
  return new Date(y, m - 1, d, 12);
};

describe('report periods', () => {
  it.each([
    ['month', '2026-03-17', '2026-03-01'],
    ['30d', '2026-03-17', '2026-02-16'],
    ['90d', '2026-03-17', '2025-12-18'],
    ['12m', '2026-03-17', '2025-03-18'],
  ] as const)('%s on %s starts %s', (p, today, from) => {
    expect(reportRange(p, day(today))).toEqual({ dateFrom: from, dateTo: today });
  });
});

describe('report reading', () => {
  const top = { category_name: 'Mercado', percentage: 42 };
  it.each([
    [{ month_income: 0, month_expense: 0, net_month: 0 }, top, 'Nao ha movimentacao suficiente no periodo para gerar uma leitura conclusiva.'],
    [{ month_income: 100, month_expense: 40, net_month: 60 }, top, 'Resultado positivo no periodo. A maior pressao de despesa esta em Mercado, com 42% do total.'],
    [{ month_income: 100, month_expense: 100, net_month: 0 }, top, 'Resultado positivo no periodo. A maior pressao de despesa esta em Mercado, com 42% do total.'],
    [{ month_income: 10, month_expense: 40, net_month: -30 }, top, 'Resultado negativo no periodo. Priorize a revisao de Mercado, que concentra 42% das despesas.'],
    [{ month_income: 100, month_expense: 0, net_month: 100 }, null, 'Resultado positivo no periodo, com despesas distribuidas sem categoria dominante.'],
    [{ month_income: 0, month_expense: 5, net_month: -5 }, undefined, 'Resultado negativo no periodo, sem categorias suficientes para apontar a principal causa.'],
  ])('%j', (s, t, text) => expect(reading(s, t)).toBe(text));

  it.each([
    [{ month_income: 0, month_expense: 0, net_month: 0 }, '0%'],
    [{ month_income: 0, month_expense: 50, net_month: -50 }, '0%'],
    [{ month_income: 300, month_expense: 100, net_month: 200 }, '66,7%'],
    [{ month_income: 100, month_expense: 150, net_month: -50 }, '−50%'],
  ])('savings rate of %j is %s', (s, text) => expect(percentText(savingsRate(s))).toBe(text));

  it('largest expenses: spending rows only, by amount, eight at most', () => {
    const rows = [
      { id: 'in', type: 'income', amount: 9999 },
      { id: 'own', type: 'transfer', amount: -5000, transfer_destination_account_id: 'acc2', transfer_role: 'out' },
      { id: 'recv', type: 'transfer', amount: 5000, transfer_role: 'in' },
      { id: 'out', type: 'transfer', amount: -700, transfer_destination_account_id: null },
      ...Array.from({ length: 9 }, (_, i) => ({ id: `e${i}`, type: 'expense', amount: -(i + 1) * 10 })),
    ];
    const ids = largestExpenses(rows).map((r) => r.id);
    expect(ids).toEqual(['out', 'e8', 'e7', 'e6', 'e5', 'e4', 'e3', 'e2']);
  });
});
