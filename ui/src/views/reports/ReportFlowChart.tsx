import type { FlowPoint } from '../../lib/charts';
import { areaPath, compactLabel, gridValues, linePath, verticalRange } from '../../lib/charts';
import { formatDayMonth } from '../../lib/format';

const W = 760;
const H = 260;
const M = { left: 58, right: 20, top: 20, bottom: 36 };
const SERIES: readonly (readonly [string, (p: FlowPoint) => number])[] = [
  ['income', (p) => p.income],
  ['expense', (p) => -p.expense],
  ['balance', (p) => p.balance],
];

// Income, spending (below zero) and the running balance per day, at a fixed
// size so it prints the same on every page.
export function ReportFlowChart({ points }: { points: readonly FlowPoint[] }) {
  const values = points.flatMap((p) => [p.income, -p.expense, p.balance]);
  const [top, bottom] = verticalRange(values, (v) => v);
  const plotW = W - M.left - M.right;
  const plotH = H - M.top - M.bottom;
  const x = (i: number) => (points.length === 1 ? M.left + plotW / 2 : M.left + (i * plotW) / (points.length - 1));
  const y = (v: number) => M.top + ((top - v) / (top - bottom)) * plotH;
  const step = Math.ceil(points.length / 8);
  const xy = (f: (p: FlowPoint) => number) => points.map((p, i) => [x(i), y(f(p))] as const);
  return (
    <figure className="report-chart">
      <svg viewBox={`0 0 ${W} ${H}`} width={W} height={H} role="img" aria-label="Fluxo">
        {gridValues(top, bottom).map((v) => (
          <g key={v}>
            <line x1={M.left} x2={W - M.right} y1={y(v)} y2={y(v)} className="grid-line" strokeDasharray="4 4" />
            <text x={M.left - 6} y={y(v) + 4} textAnchor="end" className="axis-label">
              {compactLabel(v)}
            </text>
          </g>
        ))}
        {points.map((p, i) =>
          i % step === 0 ? (
            <text key={p.date} x={x(i)} y={H - 12} textAnchor="middle" className="axis-label">
              {formatDayMonth(p.date)}
            </text>
          ) : null,
        )}
        {SERIES.map(([k, f]) => (
          <path key={`area-${k}`} d={areaPath(xy(f), y(0))} className={`area ${k}`} />
        ))}
        {SERIES.map(([k, f]) => (
          <path key={k} d={linePath(xy(f))} className={`series ${k}`} fill="none" />
        ))}
        {points.length === 1 &&
          [points[0].income, -points[0].expense, points[0].balance].map((v, i) => (
            <circle key={i} cx={x(0)} cy={y(v)} r={3} className={`dot ${['income', 'expense', 'balance'][i]}`} />
          ))}
      </svg>
      <figcaption className="legend">
        <span className="legend-item income">Receitas</span>
        <span className="legend-item expense">Despesas</span>
        <span className="legend-item balance">Saldo</span>
      </figcaption>
    </figure>
  );
}
