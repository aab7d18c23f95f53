import { describe, expect, it } from 'vitest';
import type { CardRow } from './cards';
import {
  addMonths,
  addMonthsToDate,
  advancedMonth,
  invoiceMonthFor,
  anticipatedTotal,
  baseDescription,
  bulkStatus,
  calculatorCents,
  calculatorPlan,
  clampInstallments,
  clampedDate,
  dayHead,
  daysUntil,
  deckFace,
  groupByDay,
  invoiceForecast,
  invoicePaidCents,
  pickCard,
  reconciledPercent,
  recurringInputs,
  rowTotals,
  runningBalances,
  scopeChoices,
  spendingByCategory,
  splitInstallments,
  visibleRows,
} from './cards';
import { installmentPreview } from '../views/cards/NewEntryDialog';

const row = (id: string, date: string, cents: number, extra: Partial<CardRow> = {}): CardRow => ({
  id,
  date,
  description: id,
  category: null,
  amount_cents: cents,
  status: 'pending',
  installment_current: null,
  installment_total: null,
  installment_group_id: null,
  created_at: `${date}T10:00:00`,
  ...extra,
});

describe('months', () => {
  it.each([
    ['2026-12', 1, '2027-01'],
    ['2027-01', -1, '2026-12'],
    ['2026-03', 10, '2027-01'],
    ['2026-05', -17, '2024-12'],
  ])('%s plus %i is %s', (m, n, out) => expect(addMonths(m, n)).toBe(out));

  it('clamps a day to the month', () => {
    expect(clampedDate('2027-02', 31)).toBe('2027-02-28');
    expect(clampedDate('2028-02', 30)).toBe('2028-02-29');
    expect(clampedDate('2026-04', 12)).toBe('2026-04-12');
  });

  it.each([
    ['2026-12-04', 5, '2026-12'],
    ['2026-12-05', 5, '2026-12'],
    ['2026-12-18', 5, '2027-01'],
    ['2026-12-31', 31, '2026-12'],
    ['2027-02-28', 31, '2027-02'],
    ['2027-02-28', 30, '2027-02'],
    ['2027-01-31', 30, '2027-02'],
  ])('a purchase on %s of a card closing on day %i goes to the invoice of %s', (date, day, month) =>
    expect(invoiceMonthFor(date, day)).toBe(month),
  );

  it('moves past a paid invoice only when the month was not chosen by hand', () => {
    const paid = { reference_month: '2026-12', status: 'paid' };
    expect(advancedMonth('2026-12', paid, false)).toBe('2027-01');
    expect(advancedMonth('2026-12', paid, true)).toBe('2026-12');
    expect(advancedMonth('2026-12', { reference_month: '2026-12', status: 'closed' }, false)).toBe('2026-12');
    // a stale answer for another month changes nothing
    expect(advancedMonth('2027-01', paid, false)).toBe('2027-01');
    expect(advancedMonth('2026-12', null, false)).toBe('2026-12');
  });
});

describe('days to a due date', () => {
  // Calendar days from the local today, whatever the hour: the badge reads
  // "Vence em 2 dias" all day on 18/12 for a due date of 20/12.
  it.each([
    ['2026-12-20', new Date(2026, 11, 18, 0, 5), 2],
    ['2026-12-20', new Date(2026, 11, 18, 9, 0), 2],
    ['2026-12-20', new Date(2026, 11, 18, 23, 55), 2],
    ['2026-12-18', new Date(2026, 11, 18, 8, 0), 0],
    ['2026-12-17', new Date(2026, 11, 18, 8, 0), -1],
    ['2027-01-12', new Date(2026, 11, 31, 22, 0), 12],
  ])('%s seen at %s is %i days away', (due, now, days) => expect(daysUntil(due, now)).toBe(days));
});

describe('rows of a month', () => {
  const rows = [
    row('b', '2026-12-05', 3000, { created_at: '2026-12-05T11:00:00', status: 'reconciled' }),
    row('a', '2026-12-05', 1000, { created_at: '2026-12-05T09:00:00' }),
    row('c', '2026-12-01', -500, { category: 'Estorno' }),
    row('d', '2026-12-09', 12000, { installment_current: 2, installment_total: 10, installment_group_id: 'g' }),
  ];

  it('sums the running balance by date, then creation', () => {
    const acc = runningBalances(rows);
    expect([acc.get('c'), acc.get('a'), acc.get('b'), acc.get('d')]).toEqual([-500, 500, 3500, 15500]);
  });

  it('groups consecutive days in list order with their sums', () => {
    const newest = groupByDay(visibleRows(rows, 'all', '', true));
    expect(newest.map((g) => [g.date, g.rows.map((r) => r.id), g.sum])).toEqual([
      ['2026-12-09', ['d'], 12000],
      ['2026-12-05', ['b', 'a'], 4000],
      ['2026-12-01', ['c'], -500],
    ]);
    const oldest = groupByDay(visibleRows(rows, 'all', '', false));
    expect(oldest[1].rows.map((r) => r.id)).toEqual(['a', 'b']);
  });

  it.each([
    ['reconciled', ['b']],
    ['pending', ['d', 'a', 'c']],
    ['installments', ['d']],
    ['credits', ['c']],
  ] as const)('filter %s', (f, ids) => expect(visibleRows(rows, f, '', true).map((r) => r.id)).toEqual(ids));

  it('searches description and category, trimmed and in any case', () => {
    expect(visibleRows(rows, 'all', '  ESTORNO ', true).map((r) => r.id)).toEqual(['c']);
  });

  it('totals and the reconciled share', () => {
    const t = rowTotals(rows);
    expect(t).toEqual({ reconciled: 3000, pending: 12500, total: 15500 });
    expect(reconciledPercent(t)).toBe(19);
    // only credits: nothing owed, fully reconciled
    expect(reconciledPercent(rowTotals([row('x', '2026-12-01', -900)]))).toBe(100);
  });

  it('heads a day in Portuguese, upper-cased, whatever the locale', () => {
    expect(dayHead('2027-01-05')).toBe('05 DE JANEIRO · TERÇA-FEIRA');
  });
});

describe('installments', () => {
  it.each([
    [120000, 10, 12000, 12000],
    [100000, 3, 33334, 33333],
    [1001, 2, 501, 500],
  ])('splits %i cents in %i', (total, n, first, rest) => {
    const s = splitInstallments(total, n);
    expect([s.first, s.rest]).toEqual([first, rest]);
    expect(s.first + s.rest * (n - 1)).toBe(total);
  });

  it.each([
    ['10', 10],
    ['1', 2],
    ['99', 48],
    ['abc', 2],
    ['', 2],
    ['0', 2],
  ])('clamps %j installments to %i', (text, n) => expect(clampInstallments(text)).toBe(n));

  it('describes what will be created', () => {
    expect(installmentPreview(120000, 10, 1)).toBe('Cria 10 lançamentos com centavos equilibrados');
    expect(installmentPreview(100000, 3, 2)).toBe('Cria parcelas 2–3; anteriores consideradas pagas · 1ª com R$\u00a00,01 a mais');
  });

  it('offers series scopes only for installments', () => {
    expect(scopeChoices({ installment_current: 3, installment_total: 10 })).toEqual(['single', 'future', 'all']);
    expect(scopeChoices({ installment_current: null, installment_total: null })).toEqual(['single']);
    expect(scopeChoices({ installment_current: 1, installment_total: 1 })).toEqual(['single']);
  });
});

describe('deck faces', () => {
  const card = { id: 'k', current_invoice_status: 'open', current_invoice_total_cents: 700 };
  const inv = (m: string, status: string, total: number, paid = 0) => ({
    card_id: 'k',
    reference_month: m,
    status,
    total_cents: total,
    paid_cents: paid,
    due_date: `${m}-12`,
  });

  it('shows the loaded unpaid invoice of the selected card', () => {
    const loaded = inv('2027-02', 'closed', 5000, 1000);
    expect(deckFace(card, [inv('2027-01', 'open', 100)], '2027-02', loaded)).toEqual({ status: 'closed', amountCents: 4000, dueDate: '2027-02-12' });
  });

  it('else the first unpaid from the viewed month, else the first unpaid', () => {
    const all = [inv('2026-11', 'paid', 1), inv('2026-12', 'open', 200), inv('2027-01', 'open', 300)];
    expect(deckFace(card, all, '2027-01', null).amountCents).toBe(300);
    expect(deckFace(card, all, '2027-05', null).amountCents).toBe(200);
  });

  it('a card with all paid shows an open invoice of zero', () => {
    expect(deckFace({ ...card, current_invoice_status: 'paid' }, [inv('2026-12', 'paid', 9)], '2026-12', null)).toEqual({
      status: 'open',
      amountCents: 0,
      dueDate: null,
    });
    expect(deckFace(card, [], '2026-12', null).amountCents).toBe(700);
  });
});

describe('the card the screen opens on', () => {
  it.each([
    ['the card asked for', 'b', null, 'b'],
    ['the previous one when the asked one is gone', 'x', 'c', 'c'],
    ['the first when neither exists', 'x', 'y', 'a'],
    ['the previous one when nothing is asked', null, 'b', 'b'],
  ])('%s', (_name, asked, previous, want) => expect(pickCard(['a', 'b', 'c'], asked, previous)).toBe(want));
  it('none without cards', () => expect(pickCard([], 'a', 'a')).toBeNull());
});

describe('bulk reconcile', () => {
  it('undoes only when every selected row is reconciled', () => {
    expect(bulkStatus([{ status: 'reconciled' }, { status: 'reconciled' }])).toBe('pending');
    expect(bulkStatus([{ status: 'reconciled' }, { status: 'pending' }])).toBe('reconciled');
    expect(bulkStatus([])).toBe('reconciled');
  });
});

describe('installment calculator', () => {
  it.each([
    ['1.234,56', 123456],
    [' 1234.56 ', 123456],
    ['100', 10000],
    ['0', null],
    ['-5', null],
    ['abc', null],
    ['', null],
  ])('reads %j as %j cents', (text, want) => expect(calculatorCents(text)).toBe(want));

  it('splits the purchase, or takes the value as each installment', () => {
    expect(calculatorPlan('100,00', '3', 'purchase')).toEqual({ total: 10000, n: 3, first: 3334, rest: 3333 });
    expect(calculatorPlan('100,00', '3', 'installment')).toEqual({ total: 30000, n: 3, first: 10000, rest: 10000 });
    // counts clamp to 2..48, and nothing is shown without a value
    expect(calculatorPlan('10', '99', 'purchase')?.n).toBe(48);
    expect(calculatorPlan('10', 'x', 'purchase')?.n).toBe(2);
    expect(calculatorPlan('', '12', 'purchase')).toBeNull();
  });
});

describe('spending by category', () => {
  it('sums purchases by name, largest first, credits left out', () => {
    const got = spendingByCategory([
      { category: 'Mercado', amount_cents: 500 },
      { category: null, amount_cents: 300 },
      { category: '', amount_cents: 400 },
      { category: 'Mercado', amount_cents: 100 },
      { category: 'Estorno', amount_cents: -900 },
    ]);
    expect(got.map((c) => [c.name, c.total, c.color])).toEqual([
      ['Outros', 700, '#4ee3da'],
      ['Mercado', 600, '#c8ff4a'],
    ]);
  });
});

describe('coming invoices', () => {
  const inv = (m: string, status: string, total: number) => ({
    card_id: 'k',
    reference_month: m,
    status,
    total_cents: total,
    paid_cents: 0,
    due_date: `${m}-12`,
  });
  it('lists four unpaid months from the first unpaid one at or after the viewed month', () => {
    const invoices = [inv('2027-01', 'paid', 100), inv('2027-02', 'closed', 200), inv('2027-03', 'paid', 300), inv('2027-04', 'open', 400)];
    const plans = [
      { installments_remaining: 2, last_date: '2027-04-05' },
      { installments_remaining: 0, last_date: '2027-09-05' },
    ];
    const got = invoiceForecast('2027-01', 31, invoices, plans, { invoice: invoices[0], rowsTotal: 100 });
    expect(got.map((e) => [e.month, e.amountCents, e.current, e.running, e.dueDay])).toEqual([
      ['2027-02', 200, false, 1, 12],
      ['2027-04', 400, false, 1, 12],
      ['2027-05', 0, false, 0, 31],
      ['2027-06', 0, false, 0, 30],
    ]);
  });
  it('the viewed month without a stored invoice shows the loaded rows', () => {
    const got = invoiceForecast('2027-02', 10, [], [], { invoice: inv('2027-02', 'open', 0), rowsTotal: 5000 });
    expect(got).toHaveLength(4);
    expect(got[0]).toMatchObject({ month: '2027-02', current: true, amountCents: 5000, dueDay: 10 });
    expect(got[1].amountCents).toBe(0);
  });
});

describe('recurring charges', () => {
  const base = { card_id: 'k', description: 'Netflix', category: 'Outros', amount_cents: 3990, date: '2027-01-31', target_invoice_month: '2027-02' };
  it('a quarterly charge gives four pending entries three months apart', () => {
    const got = recurringInputs(base, 3);
    expect(got.map((e) => [e.date, e.target_invoice_month, e.amount_cents, e.status, e.recurrence_months])).toEqual([
      ['2027-01-31', '2027-02', 3990, 'pending', 3],
      ['2027-04-30', '2027-05', 3990, 'pending', 3],
      ['2027-07-31', '2027-08', 3990, 'pending', 3],
      ['2027-10-31', '2027-11', 3990, 'pending', 3],
    ]);
  });
  it('a monthly charge bought on 31 January falls on the last day of February', () => {
    const got = recurringInputs(base, 1);
    expect(got).toHaveLength(12);
    expect(got[1].date).toBe('2027-02-28');
    expect(addMonthsToDate('2028-01-31', 1)).toBe('2028-02-29');
    expect(recurringInputs(base, 12)).toHaveLength(1);
  });
});

describe('editing installments', () => {
  it('edits the description without its suffix and totals an anticipation', () => {
    expect(baseDescription('Notebook 3/10')).toBe('Notebook');
    expect(baseDescription('Curso 2024')).toBe('Curso 2024');
    expect(anticipatedTotal(3, 10, 12000)).toBe(96000);
  });
});

describe('what an invoice has been paid', () => {
  it.each([
    ['a transfer payment only shows in the credits', { paid_cents: 11000, amount_paid_cents: 0 }, [], 11000],
    ['payment rows and their credits overlap', { paid_cents: 16000, amount_paid_cents: 5000 }, [{ amount_cents: 5000 }], 16000],
    ['synced rows without credits', { paid_cents: 0, amount_paid_cents: null }, [{ amount_cents: 3000 }, { amount_cents: 2000 }], 5000],
    ['nothing loaded', null, [], 0],
  ])('%s', (_name, invoice, payments, want) => expect(invoicePaidCents(invoice, payments)).toBe(want));
});
