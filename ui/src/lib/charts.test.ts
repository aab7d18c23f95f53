import { describe, expect, it } from 'vitest';
import { areaPath, axisLabel, compactLabel, gridValues, groupPoints, labelStep, softMap, softSpread, softUnmap, verticalRange } from './charts';

describe('soft scale', () => {
  it.each([
    [[], 1000],
    [[0, 0], 1000],
    // largest within 2.5 × p75: the largest itself
    [[100, 200, 300, 400], 400],
    // one outlier: max(p75, 18 % of the largest, 1000)
    [[10, 20, 30, 40, 100000], 18000],
    [[10, 20, 30, 40, 2000], 1000],
    [[-3000, 3000, 3000, 3000, 50000], 9000],
  ])('spread of %j is %d', (values, s) => expect(softSpread(values)).toBe(s));

  it('maps symmetrically and back', () => {
    expect(softMap(0, 1000)).toBe(0);
    expect(softMap(-500, 1000)).toBeCloseTo(-softMap(500, 1000));
    expect(softMap(1000, 1000)).toBeCloseTo(Math.log(2) * 1000);
    expect(softUnmap(softMap(12345, 800), 800)).toBeCloseTo(12345);
  });

  it('the range holds every value and at least ±1000', () => {
    expect(verticalRange([10, -20], (v) => v)).toEqual([1000, -1000]);
    expect(verticalRange([5000, -20], (v) => v)).toEqual([5000, -1000]);
    expect(gridValues(1000, -1000)).toEqual([1000, 500, 0, -500, -1000]);
  });
});

describe('chart labels', () => {
  it.each([
    [0, 'R$ 0'],
    [500, 'R$ 500'],
    [-999.6, 'R$ −1000'],
    [1000, 'R$ 1k'],
    [12500, 'R$ 13k'],
    [-3000, 'R$ −3k'],
  ])('axis %d reads %s', (v, text) => expect(axisLabel(v)).toBe(text));

  it.each([
    [0, '0'],
    [950, '950'],
    [1500, '1,5\u00a0mil'],
    [-2000, '−2\u00a0mil'],
    [2500000, '2,5\u00a0mi'],
  ])('compact %d reads %s', (v, text) => expect(compactLabel(v)).toBe(text));

  it('labels every n-th point so they keep 40 pixels apart', () => {
    expect(labelStep(30, 400)).toBe(3);
    expect(labelStep(5, 400)).toBe(1);
    expect(labelStep(180, 30)).toBe(180);
  });

  it('weekly chunks of seven received days and one monthly point', () => {
    const points = Array.from({ length: 9 }, (_, i) => ({
      date: `2026-03-${String(i + 1).padStart(2, '0')}`,
      income: 10,
      expense: 1,
      balance: 9 * (i + 1),
    }));
    const weekly = groupPoints(points, 'weekly');
    expect(weekly.map((p) => [p.label, p.income, p.expense, p.balance])).toEqual([
      ['01-07', 70, 7, 63],
      ['08-09', 20, 2, 81],
    ]);
    expect(groupPoints(points, 'monthly').map((p) => [p.label, p.income, p.balance])).toEqual([['Mês', 90, 81]]);
    expect(groupPoints(points, 'daily')[0].label).toBe('01/03');
    expect(groupPoints([], 'monthly')).toEqual([]);
  });
});

describe('cash-flow areas', () => {
  // y grows downwards; the zero line at y = 100.
  const points = (d: string) =>
    [...d.matchAll(/([ML])([\d.]+),([\d.]+)/g)].map((m) => [m[1], Number(m[2]), Number(m[3])] as const);

  it('close along the zero line, not back to their first point', () => {
    const xy = [[0, 100], [10, 100], [20, 40], [30, 100]] as const;
    const d = areaPath(xy, 100);
    expect(d.endsWith('Z')).toBe(true);
    const p = points(d);
    expect(p[0]).toEqual(['M', 0, 100]);
    expect(p[p.length - 1]).toEqual(['L', 30, 100]);
    // The only point off the zero line is the one day with a value.
    expect(p.filter(([, , y]) => y !== 100)).toEqual([['L', 20, 40]]);
  });

  it('a series that starts high still closes at zero under its first and last points', () => {
    const p = points(areaPath([[0, 20], [50, 60]], 100));
    expect(p.map(([, x, y]) => [x, y])).toEqual([[0, 100], [0, 20], [50, 60], [50, 100]]);
  });

  it('one point draws no area', () => expect(areaPath([[5, 5]], 100)).toBe(''));
});

