import { describe, expect, it } from 'vitest';
import {
  calendarDays,
  changeText,
  dueDate,
  forecast,
  greeting,
  invoiceMonth,
  lastMonthExpense,
  moveKpi,
  parseGrid,
  parseKpiLayout,
  pickDay,
  presetRange,
  shiftMonth,
} from './dashboard';

const day = (text: string) => {
  const [y, m, d] = text.split('-').map(Number);
  return new Date(y, m - 1, d, 12);
};

describe('dashboard periods', () => {
  it.each([
    ['MONTH', '2026-03-31', '2026-03-01', '2026-03-31'],
    ['MONTH', '2026-03-01', '2026-03-01', '2026-03-01'],
    ['7D', '2026-03-03', '2026-02-25', '2026-03-03'],
    ['30D', '2026-03-01', '2026-01-31', '2026-03-01'],
    ['90D', '2026-01-10', '2025-10-13', '2026-01-10'],
    ['12M', '2024-12-31', '2024-01-02', '2024-12-31'],
  ] as const)('%s on %s is %s..%s', (preset, today, from, to) => {
    expect(presetRange(preset, day(today))).toEqual({ dateFrom: from, dateTo: to });
  });

  it('the month arrows take the whole month of the range start, shifted', () => {
    const twelve = presetRange('12M', day('2026-03-15'));
    expect(twelve.dateFrom).toBe('2025-03-16');
    expect(shiftMonth(twelve, -1)).toEqual({ dateFrom: '2025-02-01', dateTo: '2025-02-28' });
    expect(shiftMonth(twelve, 1)).toEqual({ dateFrom: '2025-04-01', dateTo: '2025-04-30' });
    expect(shiftMonth({ dateFrom: '2026-12-10', dateTo: '2026-12-20' }, 1)).toEqual({ dateFrom: '2027-01-01', dateTo: '2027-01-31' });
  });

  it('the calendar starts on the Sunday on or before the first and shows 42 days', () => {
    const feb = calendarDays(2026, 1); // 1 Feb 2026 is a Sunday
    expect(feb).toHaveLength(42);
    expect(feb[0]).toBe('2026-02-01');
    const mar = calendarDays(2026, 2); // 1 Mar 2026 is a Sunday too; April starts on Wednesday
    expect(mar[0]).toBe('2026-03-01');
    expect(calendarDays(2026, 3)[0]).toBe('2026-03-29');
  });

  it('day clicks: start then end, each end pushing the other', () => {
    let r = { dateFrom: '2026-03-01', dateTo: '2026-03-10' };
    let step = pickDay(r, 'start', '2026-03-20');
    expect(step).toEqual({ range: { dateFrom: '2026-03-20', dateTo: '2026-03-20' }, slot: 'end' });
    r = step.range;
    step = pickDay(r, 'end', '2026-03-05');
    expect(step.range).toEqual({ dateFrom: '2026-03-05', dateTo: '2026-03-05' });
    step = pickDay(step.range, 'end', '2026-03-25');
    expect(step.range).toEqual({ dateFrom: '2026-03-05', dateTo: '2026-03-25' });
  });

  it.each([
    [0, 'Bom dia'],
    [11, 'Bom dia'],
    [12, 'Boa tarde'],
    [17, 'Boa tarde'],
    [18, 'Boa noite'],
    [23, 'Boa noite'],
  ])('greeting at %i h', (h, text) => expect(greeting(h)).toBe(text));
});

describe('key-figure layout storage', () => {
  const defaults = ['total_balance', 'patrimony', 'month_income', 'month_expense', 'net_month'];

  it.each([null, '', 'not json', '[1,2]', '42', 'null'])('unreadable %j gives the defaults', (text) => {
    const l = parseKpiLayout(text);
    expect(l.order).toEqual(defaults);
    expect(l.hidden).toEqual([]);
    expect(l.widths).toEqual({ total_balance: 280, patrimony: 210, month_income: 240, month_expense: 240, net_month: 210 });
    expect(l.heights).toEqual({});
  });

  it('drops unknown ids, appends missing ones in default order and clamps sizes', () => {
    const l = parseKpiLayout(
      JSON.stringify({
        order: ['net_month', 'ghost', 'patrimony', 'net_month'],
        hidden: ['ghost', 'month_income'],
        widths: { net_month: 5000, patrimony: 10, month_income: 'wide', ghost: 300 },
        heights: { net_month: 1000, patrimony: 20, month_income: 'tall', total_balance: 120 },
      }),
    );
    expect(l.order).toEqual(['net_month', 'patrimony', 'total_balance', 'month_income', 'month_expense']);
    expect(l.hidden).toEqual(['month_income']);
    expect(l.widths).toEqual({ total_balance: 280, patrimony: 140, month_income: 240, month_expense: 240, net_month: 900 });
    expect(l.heights).toEqual({ net_month: 240, patrimony: 80, total_balance: 120 });
  });

  it('a dragged figure goes before its target, hidden ones stay last', () => {
    const base = parseKpiLayout(JSON.stringify({ hidden: ['patrimony'] }));
    const moved = moveKpi(base, 'net_month', 'total_balance');
    expect(moved.order).toEqual(['net_month', 'total_balance', 'month_income', 'month_expense', 'patrimony']);
    expect(moveKpi(moved, 'total_balance', 'month_expense').order).toEqual([
      'net_month',
      'month_income',
      'total_balance',
      'month_expense',
      'patrimony',
    ]);
    // survives a round trip through storage
    expect(parseKpiLayout(JSON.stringify(moved)).order).toEqual(moved.order);
  });

  it('panel grid: defaults, clamps and a field that is not a number', () => {
    expect(parseGrid(null)).toEqual({ colA: 420, colC: 320, row1H: 340 });
    expect(parseGrid('{oops')).toEqual({ colA: 420, colC: 320, row1H: 340 });
    expect(parseGrid(JSON.stringify({ colA: 5, colC: 9999, row1H: '400' }))).toEqual({ colA: 180, colC: 560, row1H: 340 });
  });
});

describe('dashboard panels', () => {
  it('on 31 March the comparison uses February and says "fev"', () => {
    const points = [
      { date: '2026-01-31', expense: 999 },
      { date: '2026-02-01', expense: 100 },
      { date: '2026-02-28', expense: 100 },
      { date: '2026-03-01', expense: 50 },
    ];
    const last = lastMonthExpense(points, day('2026-03-31'));
    expect(last).toEqual({ total: 200, label: 'fev' });
    expect(changeText(250, last)).toBe('+25.0% vs. fev');
    expect(changeText(150, last)).toBe('\u221225.0% vs. fev');
    expect(changeText(200, last)).toBe('0.0% vs. fev');
    expect(changeText(100, { total: 0, label: 'fev' })).toBeNull();
    expect(lastMonthExpense(points, day('2026-01-15')).label).toBe('dez');
  });

  it('a paid current invoice sends the panel to next month; the due day fits the month', () => {
    expect(invoiceMonth('open', day('2026-12-05'))).toBe('2026-12');
    expect(invoiceMonth('paid', day('2026-12-05'))).toBe('2027-01');
    expect(dueDate('2026-02', 31)).toBe('2026-02-28');
    expect(dueDate('2024-02', 30)).toBe('2024-02-29');
    expect(dueDate('2026-04', 10)).toBe('2026-04-10');
  });

  it('forecast: today and later, by date, fixed only on request, transfers left out', () => {
    const rows = [
      { id: 'a', date: '2026-03-20', type: 'expense', amount: -50, recurrence_type: 'fixed' },
      { id: 'b', date: '2026-03-09', type: 'income', amount: 100 },
      { id: 'c', date: '2026-03-10', type: 'income', amount: 300, recurrence_type: 'fixed' },
      { id: 'd', date: '2026-03-12', type: 'transfer', amount: 70 },
      { id: 'e', date: '2026-03-11', type: 'expense', amount: 20 },
    ];
    const all = forecast(rows, '2026-03-10', false);
    expect(all.ahead.map((r) => r.id)).toEqual(['c', 'e', 'd', 'a']);
    expect([all.inSum, all.outSum, all.net]).toEqual([300, 70, 230]);
    const fixed = forecast(rows, '2026-03-10', true);
    expect(fixed.ahead.map((r) => r.id)).toEqual(['c', 'a']);
    expect(fixed.net).toBe(250);
  });
});
