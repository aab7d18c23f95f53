import { describe, expect, it } from 'vitest';
import { periodRange, shiftNav } from './periods';
import { toDateText } from './format';

const day = (text: string) => {
  const [y, m, d] = text.split('-').map(Number);
  return new Date(y, m - 1, d, 12);
};

describe('period ranges', () => {
  it.each([
    ['2026-01-31', '2026-01-01', '2026-01-31', 'Janeiro de 2026'],
    ['2024-02-10', '2024-02-01', '2024-02-29', 'Fevereiro de 2024'],
    ['2025-02-10', '2025-02-01', '2025-02-28', 'Fevereiro de 2025'],
    ['2026-12-01', '2026-12-01', '2026-12-31', 'Dezembro de 2026'],
  ])('month of %s is %s..%s', (nav, from, to, label) => {
    expect(periodRange('month', day(nav))).toEqual({ period: 'custom', dateFrom: from, dateTo: to, label });
  });

  it('year', () => {
    expect(periodRange('year', day('2026-07-04'))).toEqual({
      period: 'custom',
      dateFrom: '2026-01-01',
      dateTo: '2026-12-31',
      label: '2026',
    });
  });

  it('week runs Sunday to Saturday, across a month and a year end', () => {
    const w = periodRange('week', day('2026-12-31'));
    expect([w.dateFrom, w.dateTo]).toEqual(['2026-12-27', '2027-01-02']);
    expect(w.label).toBe('27 dez – 02 jan');
    const sunday = periodRange('week', day('2026-03-01'));
    expect([sunday.dateFrom, sunday.dateTo]).toEqual(['2026-03-01', '2026-03-07']);
  });

  // Every week, today's included, lists exactly the seven days of its label
  // and nothing after them.
  it.each([
    ['2026-12-13', '2026-12-13', '2026-12-19', '13 dez – 19 dez'],
    ['2026-12-17', '2026-12-13', '2026-12-19', '13 dez – 19 dez'],
    ['2026-12-19', '2026-12-13', '2026-12-19', '13 dez – 19 dez'],
    ['2026-03-04', '2026-03-01', '2026-03-07', '01 mar – 07 mar'],
  ])('the week of %s is %s..%s', (nav, from, to, label) => {
    expect(periodRange('week', day(nav))).toEqual({ period: 'custom', dateFrom: from, dateTo: to, label });
  });
});

describe('period arrows', () => {
  it.each([
    ['month', '2026-01-31', 1, '2026-02-28'],
    ['month', '2024-01-31', 1, '2024-02-29'],
    ['month', '2026-03-31', -1, '2026-02-28'],
    ['month', '2026-12-15', 1, '2027-01-15'],
    ['month', '2026-01-15', -1, '2025-12-15'],
    ['year', '2024-02-29', 1, '2025-02-28'],
    ['year', '2026-06-10', -1, '2025-06-10'],
    ['week', '2026-12-29', 1, '2027-01-05'],
    ['week', '2026-03-03', -1, '2026-02-24'],
  ] as const)('%s from %s by %d is %s', (mode, nav, dir, want) => {
    expect(toDateText(shiftNav(mode, day(nav), dir))).toBe(want);
  });

  it('31 January and the right arrow show February', () => {
    const feb = periodRange('month', shiftNav('month', day('2026-01-31'), 1));
    expect([feb.dateFrom, feb.dateTo, feb.label]).toEqual(['2026-02-01', '2026-02-28', 'Fevereiro de 2026']);
  });
});
