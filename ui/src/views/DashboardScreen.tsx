import { useCallback, useEffect, useRef, useState } from 'react';
import { RefreshCw } from 'lucide-react';
import './screens-u3.css';
import type { FlowPoint } from '../lib/charts';
import type { DashPreset, GridLayout, KpiLayout, Range } from '../lib/dashboard';
import {
  DASH_PRESETS,
  GRID_KEY,
  GRID_LIMITS,
  KPI_LAYOUT_KEY,
  clamp,
  greeting,
  invoiceMonth,
  lastMonthExpense,
  parseGrid,
  parseKpiLayout,
  presetRange,
} from '../lib/dashboard';
import { errorText } from '../lib/errorText';
import { localToday } from '../lib/format';
import type { TxRow } from '../lib/ledger';
import { monthLabel } from '../lib/periods';
import { readStorage, writeStorage } from '../lib/storage';
import { invoke } from '../services';
import type { Card, CategoryExpense, DashboardSummary } from '../services/contract';
import { CashFlowChart } from './dashboard/CashFlowChart';
import { KpiStrip } from './dashboard/KpiStrip';
import type { CardRow } from './dashboard/Panels';
import { CategoryPanel, ForecastPanel, InvoicePanel } from './dashboard/Panels';
import { RangeControl } from './dashboard/RangeControl';
import { startDrag } from './dashboard/drag';

interface Loaded {
  summary: DashboardSummary;
  flow: FlowPoint[];
  categories: CategoryExpense[];
  flow180: FlowPoint[];
}

export function DashboardScreen() {
  const [preset, setPreset] = useState<DashPreset | null>('MONTH');
  const [range, setRange] = useState<Range>(() => presetRange('MONTH', new Date()));
  const [data, setData] = useState<Loaded | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [rows, setRows] = useState<TxRow[] | null>(null);
  const [rowsError, setRowsError] = useState<string | null>(null);
  const [cards, setCards] = useState<CardRow[] | null>(null);
  const [layout, setLayoutState] = useState<KpiLayout>(() => parseKpiLayout(readStorage(KPI_LAYOUT_KEY)));
  const [grid, setGridState] = useState<GridLayout>(() => parseGrid(readStorage(GRID_KEY)));
  const loadSeq = useRef(0);
  const rowSeq = useRef(0);
  const cardSeq = useRef(0);

  const setLayout = (l: KpiLayout) => {
    setLayoutState(l);
    writeStorage(KPI_LAYOUT_KEY, JSON.stringify(l));
  };
  const setGrid = (g: GridLayout) => {
    setGridState(g);
    writeStorage(GRID_KEY, JSON.stringify(g));
  };

  const loadSummary = useCallback(async (r: Range) => {
    const mine = ++loadSeq.current;
    setLoading(true);
    setError(null);
    try {
      const dates = { dateFrom: r.dateFrom, dateTo: r.dateTo };
      const [summary, flow, categories, flow180] = await Promise.all([
        invoke('get_dashboard_summary', dates),
        invoke('get_cash_flow', dates),
        invoke('get_category_expenses', dates),
        invoke('get_cash_flow', { days: 180 }),
      ]);
      if (mine === loadSeq.current) setData({ summary, flow: flow ?? [], categories: categories ?? [], flow180: flow180 ?? [] });
    } catch (e) {
      if (mine === loadSeq.current) setError(errorText(e));
    } finally {
      if (mine === loadSeq.current) setLoading(false);
    }
  }, []);

  const loadRows = useCallback(async (r: Range) => {
    const mine = ++rowSeq.current;
    setRows(null);
    setRowsError(null);
    try {
      const page = await invoke('get_transactions_filtered', {
        accountId: null,
        categoryId: null,
        period: 'custom',
        dateFrom: r.dateFrom,
        dateTo: r.dateTo,
        search: null,
        page: 1,
        pageSize: 100000,
      });
      if (mine === rowSeq.current) setRows(Array.isArray(page?.items) ? page.items : []);
    } catch (e) {
      if (mine === rowSeq.current) {
        setRowsError(errorText(e));
        setRows([]);
      }
    }
  }, []);

  const loadCards = useCallback(async () => {
    const mine = ++cardSeq.current;
    setCards(null);
    let list: Card[];
    try {
      list = (await invoke('get_cards')) ?? [];
    } catch {
      list = [];
    }
    const today = new Date();
    const answered = await Promise.all(
      list.map(async (c): Promise<CardRow> => {
        try {
          const inv = await invoke('get_or_create_invoice', {
            cardId: c.id,
            referenceMonth: invoiceMonth(c.current_invoice_status, today),
          });
          return { id: c.id, name: c.name, color: c.color, due_day: c.due_day, invoice: inv };
        } catch {
          return { id: c.id, name: c.name, color: c.color, due_day: c.due_day, invoice: null };
        }
      }),
    );
    if (mine === cardSeq.current) setCards(answered);
  }, []);

  useEffect(() => {
    void loadSummary(range);
    void loadRows(range);
  }, [loadSummary, loadRows, range]);
  useEffect(() => {
    void loadCards();
  }, [loadCards]);

  const choosePreset = (p: DashPreset) => {
    setPreset(p);
    setRange(presetRange(p, new Date()));
  };
  const chooseRange = (r: Range) => {
    setPreset(null);
    if (r.dateFrom !== range.dateFrom || r.dateTo !== range.dateTo) setRange(r);
  };
  const refresh = () => {
    void loadSummary(range);
    void loadRows(range);
    void loadCards();
  };

  const gridDrag = (key: keyof GridLayout, axis: 'x' | 'y', sign: 1 | -1) => (e: React.MouseEvent) => {
    const from = grid[key];
    startDrag(e, (dx, dy) => setGrid({ ...grid, [key]: clamp(from + sign * (axis === 'x' ? dx : dy), ...GRID_LIMITS[key]) }));
  };

  const now = new Date();
  const current = monthLabel(now);
  const last = lastMonthExpense(data?.flow180 ?? [], now);

  return (
    <section className="screen dashboard-screen" data-screen="dashboard">
      <header className="screen-head dash-head">
        <div>
          <h1 className="screen-title">Dashboard</h1>
          <p className="dim">Resumo das suas finanças · {current}</p>
          <p className="hint" data-testid="greeting">
            {greeting(now.getHours())} · {current}
          </p>
        </div>
        <div className="screen-actions">
          <div className="segmented" role="group" aria-label="Periodo">
            {DASH_PRESETS.map(([id, text]) => (
              <button key={id} type="button" className={preset === id ? 'chip active' : 'chip'} data-preset={id} onClick={() => choosePreset(id)}>
                {text}
              </button>
            ))}
          </div>
          <RangeControl range={range} onRange={chooseRange} />
          <button type="button" className="ghost-button" onClick={refresh}>
            <RefreshCw size={14} /> Atualizar
          </button>
        </div>
      </header>
      {error && (
        <div className="load-error error-box" role="alert">
          <span>{error}</span>
          <button type="button" className="ghost-button small" onClick={refresh}>
            Tentar novamente
          </button>
        </div>
      )}
      {loading ? (
        <div className="tiles">
          {[0, 1, 2, 3].map((i) => (
            <div key={i} className="tile placeholder" />
          ))}
        </div>
      ) : (
        data && (
          <>
            <KpiStrip summary={data.summary} flow={data.flow} layout={layout} onLayout={setLayout} />
            <div
              className="dash-grid"
              data-testid="dash-grid"
              style={{ gridTemplateColumns: `${grid.colA}px minmax(0, 1fr) ${grid.colC}px`, gridTemplateRows: `${grid.row1H}px minmax(0, 1fr)` }}
            >
              <div className="dash-cell cell-chart">
                <CashFlowChart points={data.flow} />
                <span className="grid-handle handle-row" title="Ajustar altura das linhas" onMouseDown={gridDrag('row1H', 'y', 1)} />
              </div>
              <div className="dash-cell cell-forecast">
                <ForecastPanel rows={rows} error={rowsError} today={localToday()} rangeStart={range.dateFrom} />
                <span className="grid-handle handle-right" title="Ajustar painel direito" onMouseDown={gridDrag('colC', 'x', -1)} />
              </div>
              <div className="dash-cell cell-categories">
                <CategoryPanel categories={data.categories} last={last} />
                <span className="grid-handle handle-cols" title="Ajustar colunas" onMouseDown={gridDrag('colA', 'x', 1)} />
              </div>
              <div className="dash-cell cell-invoices">
                <InvoicePanel cards={cards} />
              </div>
            </div>
          </>
        )
      )}
    </section>
  );
}
