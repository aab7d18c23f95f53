import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { ReportFlowChart } from './ReportFlowChart';

describe('report flow chart', () => {
  it('one income on the fifth day: the income area lies on zero every other day', () => {
    const days = Array.from({ length: 10 }, (_, i) => ({
      date: `2026-03-${String(i + 1).padStart(2, '0')}`,
      income: i === 4 ? 5000 : 0,
      expense: 0,
      balance: i >= 4 ? 5000 : 0,
    }));
    const { container } = render(<ReportFlowChart points={days} />);
    const d = container.querySelector('path.area.income')!.getAttribute('d')!;
    const line = container.querySelector('path.series.income')!.getAttribute('d')!;
    const zero = points(line)[0][2]; // day 1 has no income: the line starts on zero
    const off = points(d).filter(([, , y]) => y !== zero);
    expect(off).toHaveLength(1);
    expect(off[0][1]).toBe(points(line)[4][1]);
  });
  const points = (d: string) =>
    [...d.matchAll(/([ML])([\d.]+),([\d.]+)/g)].map((m) => [m[1], Number(m[2]), Number(m[3])] as const);
});
