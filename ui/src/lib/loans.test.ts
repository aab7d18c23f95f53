import { describe, expect, it } from 'vitest';
import { dueSoonCents, formatRate, loanPreview, loanSummary, parseRate } from './loans';

const base = { principal: 0, typedTotal: 0, count: 12, rateBps: null, iof: 0, fees: 0 };

describe('loan preview', () => {
  it.each([
    ['price 1.000,00 at 1,5% in 12', { method: 'price', principal: 100000, rateBps: 150 }, { first: 9168, total: 110016 }],
    ['price without interest splits the basis', { method: 'price', principal: 120000, rateBps: null }, { first: 10000, total: 120000 }],
    ['sac 1.200,00 at 1% in 12', { method: 'sac', principal: 120000, rateBps: 100 }, { first: 11200 }],
    ['spv divides the typed total', { method: 'spv', typedTotal: 100000, count: 3 }, { first: 33333, total: 100000 }],
    ['price adds IOF and fees to the basis', { method: 'price', principal: 100000, iof: 1000, fees: 1000, count: 2 }, { first: 51000, total: 102000 }],
    ['no basis, nothing to compute', { method: 'sac', principal: 0 }, { first: 0, total: 0 }],
  ] as const)('%s', (_name, input, want) => {
    expect(loanPreview({ ...base, ...input })).toMatchObject(want);
  });

  it('sac total is the principal plus interest on the falling balance', () => {
    // 300 in 3: balances 300, 200, 100 at 10% → interest 30 + 20 + 10
    expect(loanPreview({ ...base, method: 'sac', principal: 300, count: 3, rateBps: 1000 })).toEqual({ first: 130, total: 360 });
  });
});

describe('creation summary', () => {
  it('installment 5 of 12 counts four as paid and eight planned', () => {
    expect(loanSummary(120000, 10000, 12, 5)).toEqual({
      average: 10000,
      paidCount: 4,
      paidValue: 40000,
      open: 80000,
      planned: 8,
    });
  });
  it('falls back to the total over n when there is no first installment', () => {
    expect(loanSummary(900, 0, 3, 1).average).toBe(300);
  });
});

describe('rates', () => {
  it.each([
    ['1,5', 150],
    ['1.5', 150],
    ['2', 200],
    ['', null],
    ['abc', null],
  ] as const)('%s reads as %s bps', (text, bps) => expect(parseRate(text)).toBe(bps));
  it('shows two decimals or a dash', () => {
    expect(formatRate(150)).toBe('1,50%');
    expect(formatRate(null)).toBe('-');
  });
});

it('sums the unpaid installments due within 30 days', () => {
  const row = (id: string, due: string, status: string, amount: number) => ({
    id, installment_no: 1, due_date: due, status, principal_cents: 0, interest_cents: 0, amount_cents: amount,
  });
  const list = [
    row('a', '2026-01-01', 'pending', 1),
    row('b', '2026-01-31', 'pending', 10),
    row('c', '2026-02-01', 'pending', 100),
    row('d', '2026-01-10', 'paid', 1000),
    row('e', '2025-12-31', 'pending', 10000),
  ];
  expect(dueSoonCents(list, '2026-01-01')).toBe(11);
});
