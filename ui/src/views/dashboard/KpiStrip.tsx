import { useState } from 'react';
import { EyeOff, GripVertical, MoreHorizontal } from 'lucide-react';
import type { FlowPoint } from '../../lib/charts';
import { linePath } from '../../lib/charts';
import type { KpiId, KpiLayout } from '../../lib/dashboard';
import { DEFAULT_KPI_HEIGHT, HEIGHT_LIMITS, KPIS, WIDTH_LIMITS, clamp, moveKpi } from '../../lib/dashboard';
import { formatAmount } from '../../lib/format';
import type { DashboardSummary } from '../../services/contract';
import { startDrag } from './drag';

const SERIES: Record<KpiId, (p: FlowPoint) => number> = {
  total_balance: (p) => p.balance,
  patrimony: (p) => p.balance,
  month_income: (p) => p.income,
  month_expense: (p) => p.expense,
  net_month: (p) => p.income - p.expense,
};

function Spark({ values }: { values: number[] }) {
  if (values.length < 2) return null;
  const lo = Math.min(...values);
  const hi = Math.max(...values);
  const xy = values.map((v, i) => [(i / (values.length - 1)) * 100, hi === lo ? 15 : 28 - ((v - lo) / (hi - lo)) * 26] as const);
  return (
    <svg className="kpi-spark" viewBox="0 0 100 30" preserveAspectRatio="none" aria-hidden="true">
      <path d={linePath(xy)} fill="none" vectorEffect="non-scaling-stroke" />
    </svg>
  );
}

export function KpiStrip({
  summary,
  flow,
  layout,
  onLayout,
}: {
  summary: DashboardSummary;
  flow: FlowPoint[];
  layout: KpiLayout;
  onLayout: (l: KpiLayout) => void;
}) {
  const [menu, setMenu] = useState<KpiId | null>(null);
  const visible = layout.order.filter((id) => !layout.hidden.includes(id));

  const drag = (id: KpiId) => (e: React.MouseEvent) =>
    startDrag(e, () => undefined, (target) => {
      const card = target?.closest('[data-kpi]');
      const to = card?.getAttribute('data-kpi') as KpiId | null | undefined;
      if (to && to !== id) onLayout(moveKpi(layout, id, to));
    });
  const resize = (id: KpiId, axis: 'x' | 'y') => (e: React.MouseEvent) => {
    const w0 = layout.widths[id];
    const h0 = layout.heights[id] ?? DEFAULT_KPI_HEIGHT;
    startDrag(e, (dx, dy) => {
      if (axis === 'x') onLayout({ ...layout, widths: { ...layout.widths, [id]: clamp(w0 + dx, ...WIDTH_LIMITS) } });
      else onLayout({ ...layout, heights: { ...layout.heights, [id]: clamp(h0 + dy, ...HEIGHT_LIMITS) } });
    });
  };

  return (
    <div className="kpi-area">
      <div className="kpi-strip" data-testid="kpi-strip">
        {visible.map((id) => {
          const def = KPIS.find((k) => k.id === id)!;
          const value = summary[id];
          const tone = id === 'net_month' ? (value >= 0 ? ' positive' : ' negative') : '';
          return (
            <div
              key={id}
              className={id === 'total_balance' ? 'kpi-card kpi-main' : 'kpi-card'}
              data-kpi={id}
              style={{ width: layout.widths[id], height: layout.heights[id] }}
            >
              <div className="kpi-top">
                <span className="kpi-grip" title="Arraste para reorganizar" onMouseDown={drag(id)}>
                  <GripVertical size={14} />
                </span>
                <span className="tile-label">{def.label}</span>
                <span className="menu-anchor">
                  <button type="button" className="icon-button kpi-menu" title="Acoes do KPI" onClick={() => setMenu(menu === id ? null : id)}>
                    <MoreHorizontal size={14} />
                  </button>
                  {menu === id && (
                    <div className="menu">
                      <button
                        type="button"
                        onClick={() => {
                          setMenu(null);
                          onLayout({ ...layout, hidden: [...layout.hidden, id] });
                        }}
                      >
                        <EyeOff size={14} /> Ocultar KPI
                      </button>
                    </div>
                  )}
                </span>
              </div>
              <div className={`kpi-value${tone}`}>
                <span className="kpi-currency">R$</span> <span className="kpi-number">{formatAmount(value)}</span>
              </div>
              {def.sub && <span className="hint">{def.sub}</span>}
              <Spark values={flow.map(SERIES[id])} />
              <span className="kpi-handle-x" title="Arraste para ajustar a largura" onMouseDown={resize(id, 'x')} />
              <span className="kpi-handle-y" title="Arraste para ajustar a altura" onMouseDown={resize(id, 'y')} />
            </div>
          );
        })}
      </div>
      {layout.hidden.length > 0 && (
        <div className="kpi-hidden">
          <span className="hint">KPIs ocultos:</span>
          {layout.hidden.map((id) => (
            <button
              key={id}
              type="button"
              className="chip"
              title="Mostrar KPI"
              onClick={() => onLayout({ ...layout, hidden: layout.hidden.filter((h) => h !== id) })}
            >
              {KPIS.find((k) => k.id === id)!.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
