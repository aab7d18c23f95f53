// Scales and labels of the cash-flow charts, drawn as SVG by the screens.
import type { CashFlowPoint } from '../services/contract';
import { formatCompact } from './format';

// A day of get_cash_flow.
export type FlowPoint = CashFlowPoint;

// The soft scale's spread: large enough that ordinary values stay readable,
// so one outlier does not flatten every other day.
export function softSpread(values: readonly number[]): number {
  const abs = values.map((v) => Math.abs(v)).filter((v) => v !== 0 && Number.isFinite(v));
  if (abs.length === 0) return 1000;
  abs.sort((a, b) => a - b);
  const p = abs[Math.round((abs.length - 1) * 0.75)];
  const largest = abs[abs.length - 1];
  if (largest <= 2.5 * p) return largest === 0 ? 1000 : largest;
  return Math.max(p, 0.18 * largest, 1000);
}

export const softMap = (v: number, s: number) => Math.sign(v) * Math.log1p(Math.abs(v) / s) * s;
export const softUnmap = (m: number, s: number) => Math.sign(m) * Math.expm1(Math.abs(m) / s) * s;

// Top and bottom of the plotted range: every value, and at least ±1000.
export function verticalRange(mapped: readonly number[], map: (v: number) => number): [number, number] {
  return [Math.max(map(1000), ...mapped), Math.min(map(-1000), ...mapped)];
}

// The five grid values: top, half the top, 0, half the bottom, bottom; each once.
export function gridValues(top: number, bottom: number): number[] {
  const out: number[] = [];
  for (const v of [top, top / 2, 0, bottom / 2, bottom]) if (!out.includes(v)) out.push(v);
  return out;
}

const MINUS = '\u2212';

// "R$ 12k", "R$ −3k", "R$ 500": thousands without decimals from 1000 up.
export function axisLabel(v: number): string {
  const r = Math.abs(v) >= 1000 ? `${Math.round(Math.abs(v) / 1000)}k` : String(Math.round(Math.abs(v)));
  return `R$ ${v < 0 && r !== '0' ? MINUS : ''}${r}`;
}

// pt-BR compact notation ("1,5 mil", "−2 mi"), for the report chart's grid.
export function compactLabel(v: number): string {
  return formatCompact(v).replace('-', MINUS);
}

// Every n-th point gets a label so they never crowd.
export const labelStep = (points: number, plotWidth: number) =>
  Math.max(1, Math.ceil(points / Math.max(1, Math.floor(plotWidth / 40))));

export type Grouping = 'daily' | 'weekly' | 'monthly';

export interface ChartPoint extends FlowPoint {
  label: string;
}

const dm = (date: string) => `${date.slice(8, 10)}/${date.slice(5, 7)}`;

// Days, chunks of seven received days, or one point for the whole answer:
// sums of income and expense, and the balance of the chunk's last day.
export function groupPoints(points: readonly FlowPoint[], grouping: Grouping): ChartPoint[] {
  if (grouping === 'daily') return points.map((p) => ({ ...p, label: dm(p.date) }));
  const size = grouping === 'weekly' ? 7 : points.length;
  const out: ChartPoint[] = [];
  for (let i = 0; i < points.length; i += size) {
    const chunk = points.slice(i, i + size);
    const last = chunk[chunk.length - 1];
    out.push({
      date: last.date,
      income: chunk.reduce((s, p) => s + p.income, 0),
      expense: chunk.reduce((s, p) => s + p.expense, 0),
      balance: last.balance,
      label: grouping === 'monthly' ? 'Mês' : `${chunk[0].date.slice(8, 10)}-${last.date.slice(8, 10)}`,
    });
  }
  return out;
}

// The SVG path through the given points.
export function linePath(xy: readonly (readonly [number, number])[]): string {
  return xy.map(([x, y], i) => `${i ? 'L' : 'M'}${x.toFixed(1)},${y.toFixed(1)}`).join(' ');
}

// The area between a series and the zero line: down to zero under the first
// point, along the series, back to zero under the last, closed along zero. A
// day without income is then no area at all (a path closed straight back to
// its first point would paint a wedge over it).
export function areaPath(xy: readonly (readonly [number, number])[], zeroY: number): string {
  if (xy.length < 2) return '';
  const z = zeroY.toFixed(1);
  const first = xy[0][0].toFixed(1);
  const last = xy[xy.length - 1][0].toFixed(1);
  return `M${first},${z} ${linePath(xy).replace(/^M/, 'L')} L${last},${z} Z`;
}
