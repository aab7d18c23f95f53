import { describe, expect, it } from 'vitest';
import type { LedgerAccount, TxRow } from './ledger';
import {
  groupByDay,
  groupedAccountOptions,
  initialAccountId,
  isCardPaymentLike,
  situation,
  visibleRows,
} from './ledger';

let n = 0;
function row(p: Partial<TxRow>): TxRow {
  n += 1;
  return { id: `t${n}`, date: '2026-03-05', description: 'x', amount: 10, type: 'expense', status: 'confirmed', ...p };
}

// A transfer of 300 from A to B as the statement lists it: both legs.
const out = row({ id: 'tr', type: 'transfer', transfer_role: 'out', transfer_destination_account_id: 'B', account_id: 'A', amount: 300 });
const inn = row({ id: 'tr__in', type: 'transfer', transfer_role: 'in', transfer_destination_account_id: 'A', account_id: 'B', amount: 300 });

describe('situation table', () => {
  const rows = [
    row({ type: 'income', amount: 1000, date: '2026-03-02' }),
    row({ type: 'expense', amount: 200, date: '2026-03-03' }),
    row({ type: 'expense', amount: 50, date: '2026-03-04', status: 'pending' }),
    row({ type: 'income', amount: 70, date: '2026-03-20' }), // after today
    out,
    inn,
  ];

  it('all accounts: an own transfer is neither income nor spending', () => {
    const s = situation(rows, 500, true, '2026-03-10');
    expect(s.confirmed).toEqual({ opening: 500, income: 1000, expense: 200, result: 800, closing: 1300 });
    expect(s.forecast).toEqual({ opening: 500, income: 1070, expense: 250, result: 820, closing: 1320 });
  });

  it('one account: the sending leg is an outflow, the receiving leg an inflow', () => {
    const s = situation(rows, 0, false, '2026-03-10');
    expect(s.confirmed.income).toBe(1300);
    expect(s.confirmed.expense).toBe(500);
    expect(s.forecast.result).toBe(1370 - 550);
  });

  it('an invoice payment transfer still counts as spending with all accounts', () => {
    const pay = row({ type: 'transfer', transfer_role: 'out', transfer_destination_account_id: 'C', notes: 'CARD_INVOICE_PAYMENT:i1', amount: 40 });
    expect(situation([pay], 0, true, '2026-12-31').forecast.expense).toBe(40);
  });
});

describe('visible rows', () => {
  const rows = [
    row({ id: 'a', date: '2026-03-01', display_order_key: '2026-03-01|x|a', recurrence_type: 'fixed' }),
    row({ id: 'b', date: '2026-03-02', display_order_key: '2026-03-02|x|b', status: 'pending' }),
    row({ id: 'c', date: '2026-03-02', display_order_key: '2026-03-02|y|c', recurrence_type: 'fixed', status: 'scheduled' }),
    { ...out, display_order_key: '2026-03-03|x|tr', date: '2026-03-03' },
    { ...inn, display_order_key: '2026-03-03|x|tr__in', date: '2026-03-03' },
  ];
  const base = { allAccounts: true, fixedOnly: false, status: 'all' as const, direction: 'desc' as const };

  it('newest first, the receiving leg dropped with all accounts, chip counts', () => {
    const v = visibleRows(rows, base);
    expect(v.rows.map((r) => r.id)).toEqual(['tr', 'c', 'b', 'a']);
    expect(v.counts).toEqual({ all: 4, pending: 1, scheduled: 1, confirmed: 2 });
    expect(v.fixedCount).toBe(2);
  });

  it('ascending, one account keeps both legs', () => {
    const v = visibleRows(rows, { ...base, allAccounts: false, direction: 'asc' });
    expect(v.rows.map((r) => r.id)).toEqual(['a', 'b', 'c', 'tr', 'tr__in']);
  });

  it('"Fixas" and a status chip narrow; counts follow "Fixas"', () => {
    const v = visibleRows(rows, { ...base, fixedOnly: true, status: 'scheduled' });
    expect(v.rows.map((r) => r.id)).toEqual(['c']);
    expect(v.counts).toEqual({ all: 2, pending: 0, scheduled: 1, confirmed: 1 });
    expect(v.fixedCount).toBe(2);
  });

  it('day groups in the sort direction with their sums', () => {
    const v = visibleRows(rows, { ...base, allAccounts: false });
    const g = groupByDay(v.rows, false, 'desc');
    expect(g.map((x) => [x.date, x.inflow, x.outflow])).toEqual([
      ['2026-03-03', 300, 300],
      ['2026-03-02', 0, 20],
      ['2026-03-01', 0, 10],
    ]);
    expect(groupByDay(v.rows, false, 'asc')[0].date).toBe('2026-03-01');
  });

  it('card-payment-like rows', () => {
    expect(isCardPaymentLike(row({ description: 'Pagamento FATURA cartao' }))).toBe(true);
    expect(isCardPaymentLike(row({ description: 'Fatura', category_name: 'Card' }))).toBe(true);
    expect(isCardPaymentLike(row({ description: 'Fatura de luz' }))).toBe(false);
    expect(isCardPaymentLike(row({ type: 'income', description: 'fatura cartao' }))).toBe(false);
    expect(isCardPaymentLike(row({ type: 'income', category_id: 'Pagamento de Fatura' }))).toBe(true);
  });
});

describe('grouped account list', () => {
  const acc = (id: string, balance: number, parent?: string, patrimony = false): LedgerAccount => ({
    id,
    name: id.toUpperCase(),
    balance,
    parent_account_id: parent ?? null,
    counts_as_patrimony: patrimony,
  });
  const list = [acc('a', 0), acc('b', 0), acc('b1', 0, 'b'), acc('b2', 0.004, 'b'), acc('b3', 12, 'b', true), acc('c', -5)];

  it('roots holding money first, children likewise, with their labels', () => {
    expect(groupedAccountOptions(list)).toEqual([
      {
        kind: 'group',
        label: 'B',
        options: [
          { id: 'b', label: 'B' },
          { id: 'b3', label: 'B | B3 | Patrimônio' },
          { id: 'b1', label: 'B | B1' },
          { id: 'b2', label: 'B | B2' },
        ],
      },
      { kind: 'option', id: 'c', label: 'C' },
      { kind: 'option', id: 'a', label: 'A' },
    ]);
  });

  it('the excluded account leaves; an emptied group goes', () => {
    const two = [acc('p', 0), acc('p1', 0, 'p')];
    expect(groupedAccountOptions(two, 'p')).toEqual([{ kind: 'group', label: 'P', options: [{ id: 'p1', label: 'P | P1' }] }]);
    expect(groupedAccountOptions([acc('solo', 0)], 'solo')).toEqual([]);
  });

  it('initial account: the one asked for, else the highest balance', () => {
    expect(initialAccountId(list, 'b1')).toBe('b1');
    expect(initialAccountId(list, 'zz')).toBe('b3');
    expect(initialAccountId([], 'x')).toBeNull();
  });
});
