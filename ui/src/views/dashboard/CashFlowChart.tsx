import { useEffect, useRef, useState } from 'react';
import type { FlowPoint, Grouping } from '../../lib/charts';
import { areaPath, axisLabel, gridValues, groupPoints, labelStep, linePath, softMap, softSpread, softUnmap, verticalRange } from '../../lib/charts';
import { formatReais } from '../../lib/format';

const M = { left: 42, right: 12, top: 12, bottom: 22 };
type Series = 'income' | 'expense' | 'balance';
const SERIES: readonly (readonly [Series, string])[] = [
  ['income', 'Receitas'],
  ['expense', 'Despesas'],
  ['balance', 'Saldo'],
];
const valueOf = (p: FlowPoint, s: Series) => (s === 'expense' ? -p.expense : p[s]);

// Follows its container's size; the height only above 160 pixels.
function useSize() {
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ w: 600, h: 220 });
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(([e]) =>
      setSize({ w: Math.max(120, Math.floor(e.contentRect.width)), h: Math.max(160, Math.floor(e.contentRect.height)) }),
    );
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  return { ref, ...size };
}

export function CashFlowChart({ points }: { points: FlowPoint[] }) {
  const [grouping, setGrouping] = useState<Grouping>('daily');
  const [soft, setSoft] = useState(true);
  const [shown, setShown] = useState<Record<Series, boolean>>({ income: true, expense: true, balance: true });
  const [hover, setHover] = useState<number | null>(null);
  const { ref, w, h } = useSize();

  const data = groupPoints(points, grouping);
  const raw = data.flatMap((p) => SERIES.map(([s]) => valueOf(p, s)));
  const s = softSpread(raw);
  const map = soft ? (v: number) => softMap(v, s) : (v: number) => v;
  const unmap = soft ? (m: number) => softUnmap(m, s) : (m: number) => m;
  const [top, bottom] = verticalRange(raw.map(map), map);
  const plotW = w - M.left - M.right;
  const plotH = h - M.top - M.bottom;
  const x = (i: number) => (data.length <= 1 ? M.left + plotW / 2 : M.left + (i * plotW) / (data.length - 1));
  const y = (m: number) => M.top + ((top - m) / (top - bottom || 1)) * plotH;
  const step = labelStep(data.length, plotW);

  const onMove = (e: React.MouseEvent<SVGSVGElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const px = e.clientX - box.left;
    let best = 0;
    data.forEach((_, i) => {
      if (Math.abs(x(i) - px) < Math.abs(x(best) - px)) best = i;
    });
    setHover(data.length ? best : null);
  };

  return (
    <div className="dash-panel chart-panel" data-panel="cashflow">
      <header className="panel-head">
        <div>
          <h2>Fluxo de Caixa</h2>
          <p className="hint">Últimos {points.length} dias · receitas, despesas e saldo acumulado</p>
        </div>
        <div className="chart-controls">
          <div className="segmented">
            {(
              [
                ['daily', 'Diário'],
                ['weekly', 'Semanal'],
                ['monthly', 'Mensal'],
              ] as const
            ).map(([g, t]) => (
              <button key={g} type="button" className={grouping === g ? 'chip active' : 'chip'} onClick={() => setGrouping(g)}>
                {t}
              </button>
            ))}
          </div>
          <div className="segmented">
            <button type="button" className={soft ? 'chip active' : 'chip'} title="Reduz o impacto visual de entradas ou saidas pontuais" onClick={() => setSoft(true)}>
              Suave
            </button>
            <button type="button" className={!soft ? 'chip active' : 'chip'} title="Escala proporcional aos valores reais" onClick={() => setSoft(false)}>
              Real
            </button>
          </div>
        </div>
      </header>
      <div className="chart-box" ref={ref}>
        {points.length === 0 ? (
          <p className="dim chart-empty">Nenhuma transação no período</p>
        ) : (
          <svg width={w} height={h} onMouseMove={onMove} onMouseLeave={() => setHover(null)} role="img" aria-label="Fluxo de Caixa">
            {gridValues(top, bottom).map((m) => (
              <g key={m}>
                <line x1={M.left} x2={w - M.right} y1={y(m)} y2={y(m)} className="grid-line" />
                <text x={1} y={y(m) + 3} className="axis-label">
                  {axisLabel(unmap(m))}
                </text>
              </g>
            ))}
            {data.map((p, i) =>
              i % step === 0 ? (
                <text key={`${p.label}-${i}`} x={x(i)} y={h - 6} textAnchor="middle" className="axis-label">
                  {p.label}
                </text>
              ) : null,
            )}
            {SERIES.filter(([k]) => shown[k]).map(([k]) => (
              <g key={k}>
                <path d={areaPath(data.map((p, i) => [x(i), y(map(valueOf(p, k)))]), y(map(0)))} className={`area ${k}`} />
                <path d={linePath(data.map((p, i) => [x(i), y(map(valueOf(p, k)))]))} className={`series ${k}`} fill="none" />
                {data.length === 1 && <circle cx={x(0)} cy={y(map(valueOf(data[0], k)))} r={3} className={`dot ${k}`} />}
              </g>
            ))}
            {hover !== null && <line x1={x(hover)} x2={x(hover)} y1={M.top} y2={h - M.bottom} className="hover-line" />}
          </svg>
        )}
        {hover !== null && data[hover] && (
          <div className="chart-tip" style={{ left: Math.min(x(hover) + 8, w - 170) }}>
            <strong>{data[hover].label}</strong>
            <span>Receitas {formatReais(data[hover].income)}</span>
            <span>Despesas {formatReais(data[hover].expense)}</span>
            <span>Saldo {formatReais(data[hover].balance)}</span>
          </div>
        )}
      </div>
      <div className="legend">
        {SERIES.map(([k, t]) => (
          <button
            key={k}
            type="button"
            className={shown[k] ? `legend-item ${k}` : `legend-item ${k} off`}
            aria-pressed={shown[k]}
            onClick={() => setShown({ ...shown, [k]: !shown[k] })}
          >
            {t}
          </button>
        ))}
      </div>
    </div>
  );
}
