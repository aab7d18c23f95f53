// The dashboard's rules: its periods, the stored layouts of the key figures
// and of the panel grid, and what its panels read from the answers. Every
// date is a local calendar date.
import { parseLocalDate, toDateText } from './format';
import { shortMonth } from './periods';

export type DashPreset = 'MONTH' | '7D' | '30D' | '90D' | '12M';

export const DASH_PRESETS: readonly (readonly [DashPreset, string])[] = [
  ['MONTH', 'Este Mes'],
  ['7D', '7D'],
  ['30D', '30D'],
  ['90D', '90D'],
  ['12M', '12M'],
];

const PRESET_DAYS: Record<Exclude<DashPreset, 'MONTH'>, number> = { '7D': 7, '30D': 30, '90D': 90, '12M': 365 };

export interface Range {
  dateFrom: string;
  dateTo: string;
}

const noon = (y: number, m: number, d: number) => new Date(y, m, d, 12);

export function presetRange(preset: DashPreset, today: Date): Range {
  const y = today.getFullYear();
  const m = today.getMonth();
  const d = today.getDate();
  if (preset === 'MONTH') return { dateFrom: toDateText(noon(y, m, 1)), dateTo: toDateText(noon(y, m, d)) };
  return { dateFrom: toDateText(noon(y, m, d - (PRESET_DAYS[preset] - 1))), dateTo: toDateText(noon(y, m, d)) };
}

// The whole calendar month before or after the month of the range's start.
export function shiftMonth(range: Range, direction: 1 | -1): Range {
  const start = parseLocalDate(range.dateFrom) ?? new Date();
  return monthRange(noon(start.getFullYear(), start.getMonth() + direction, 1));
}

export function monthRange(anyDay: Date): Range {
  const y = anyDay.getFullYear();
  const m = anyDay.getMonth();
  return { dateFrom: toDateText(noon(y, m, 1)), dateTo: toDateText(noon(y, m + 1, 0)) };
}

// The calendar's 42 days, from the Sunday on or before the first of the month.
export function calendarDays(year: number, month: number): string[] {
  const first = noon(year, month, 1);
  return Array.from({ length: 42 }, (_, i) => toDateText(noon(year, month, 1 - first.getDay() + i)));
}

// A day click in the calendar: the start slot sets the start (pushing the end
// up to it) and hands over to the end; the end slot sets the end (pulling the
// start down to it).
export function pickDay(range: Range, slot: 'start' | 'end', day: string): { range: Range; slot: 'start' | 'end' } {
  if (slot === 'start') return { range: { dateFrom: day, dateTo: range.dateTo < day ? day : range.dateTo }, slot: 'end' };
  return { range: { dateFrom: range.dateFrom > day ? day : range.dateFrom, dateTo: day }, slot: 'end' };
}

export function greeting(hour: number): string {
  return hour < 12 ? 'Bom dia' : hour < 18 ? 'Boa tarde' : 'Boa noite';
}

// ---- Key figures -----------------------------------------------------------

export type KpiId = 'total_balance' | 'patrimony' | 'month_income' | 'month_expense' | 'net_month';

export interface KpiDef {
  id: KpiId;
  label: string;
  sub: string | null;
  width: number;
}

export const KPIS: readonly KpiDef[] = [
  { id: 'total_balance', label: 'Saldo Total', sub: null, width: 280 },
  { id: 'patrimony', label: 'Patrimônio', sub: 'Capitalização e cotas', width: 210 },
  { id: 'month_income', label: 'Receitas do Mes', sub: 'Periodo selecionado', width: 240 },
  { id: 'month_expense', label: 'Despesas do Mes', sub: 'Periodo selecionado', width: 240 },
  { id: 'net_month', label: 'Liquido do mes', sub: null, width: 210 },
];

const KPI_IDS = KPIS.map((k) => k.id) as readonly string[];

export const KPI_LAYOUT_KEY = 'morva.dashboard.kpi-layout.v6';
export const GRID_KEY = 'morva.dashboard.grid.v1';

export interface KpiLayout {
  order: KpiId[];
  hidden: KpiId[];
  widths: Record<KpiId, number>;
  heights: Partial<Record<KpiId, number>>;
}

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
export const WIDTH_LIMITS = [140, 900] as const;
export const HEIGHT_LIMITS = [80, 240] as const;
export const DEFAULT_KPI_HEIGHT = 96;

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isKpi = (v: unknown): v is KpiId => typeof v === 'string' && KPI_IDS.includes(v);
const record = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

// The stored layout, made safe: unknown ids dropped, missing ones appended in
// default order, sizes clamped; unreadable text gives the defaults.
export function parseKpiLayout(text: string | null): KpiLayout {
  let raw: Record<string, unknown> = {};
  if (text) {
    try {
      raw = record(JSON.parse(text));
    } catch {
      raw = {};
    }
  }
  const uniq = (list: unknown) => (Array.isArray(list) ? list.filter(isKpi) : []).filter((v, i, a) => a.indexOf(v) === i);
  const order = uniq(raw.order);
  for (const k of KPIS) if (!order.includes(k.id)) order.push(k.id);
  const widthsIn = record(raw.widths);
  const heightsIn = record(raw.heights);
  const widths = {} as Record<KpiId, number>;
  const heights: Partial<Record<KpiId, number>> = {};
  for (const k of KPIS) {
    const w = widthsIn[k.id];
    widths[k.id] = isNumber(w) ? clamp(w, ...WIDTH_LIMITS) : k.width;
    const h = heightsIn[k.id];
    if (isNumber(h)) heights[k.id] = clamp(h, ...HEIGHT_LIMITS);
  }
  return { order, hidden: uniq(raw.hidden), widths, heights };
}

// The dragged figure goes before the target among the visible ones; the
// hidden ones follow at the end.
export function moveKpi(layout: KpiLayout, dragged: KpiId, target: KpiId): KpiLayout {
  if (dragged === target) return layout;
  const visible = layout.order.filter((id) => !layout.hidden.includes(id) && id !== dragged);
  const at = visible.indexOf(target);
  if (at < 0) return layout;
  visible.splice(at, 0, dragged);
  return { ...layout, order: [...visible, ...layout.order.filter((id) => layout.hidden.includes(id))] };
}

export interface GridLayout {
  colA: number;
  colC: number;
  row1H: number;
}

export const GRID_DEFAULTS: GridLayout = { colA: 420, colC: 320, row1H: 340 };
export const GRID_LIMITS: Record<keyof GridLayout, readonly [number, number]> = {
  colA: [180, 800],
  colC: [220, 560],
  row1H: [150, 620],
};

export function parseGrid(text: string | null): GridLayout {
  let raw: Record<string, unknown> = {};
  try {
    raw = text ? record(JSON.parse(text)) : {};
  } catch {
    raw = {};
  }
  const pick = (k: keyof GridLayout) => {
    const v = raw[k];
    return isNumber(v) ? clamp(v, ...GRID_LIMITS[k]) : GRID_DEFAULTS[k];
  };
  return { colA: pick('colA'), colC: pick('colC'), row1H: pick('row1H') };
}

// ---- Panels ---------------------------------------------------------------

// Last calendar month's spending, from the 180-day cash flow, and its name.
export function lastMonthExpense(points: readonly { date: string; expense: number }[], today: Date) {
  const prev = noon(today.getFullYear(), today.getMonth() - 1, 1);
  const prefix = toDateText(prev).slice(0, 7);
  const total = points.filter((p) => p.date.startsWith(prefix)).reduce((s, p) => s + p.expense, 0);
  return { total, label: shortMonth(prev) };
}

// "+12.5% vs. fev", or null when last month had no spending.
export function changeText(total: number, last: { total: number; label: string }): string | null {
  if (!(last.total > 0)) return null;
  const pct = ((total - last.total) / last.total) * 100;
  return `${pct > 0 ? '+' : ''}${pct.toFixed(1).replace('-', '\u2212')}% vs. ${last.label}`;
}

// The invoice month a card's panel row asks for: this month, or the next
// when this month's invoice is already paid.
export function invoiceMonth(status: string | null | undefined, today: Date): string {
  const d = noon(today.getFullYear(), today.getMonth() + (status === 'paid' ? 1 : 0), 1);
  return toDateText(d).slice(0, 7);
}

// The due date in the invoice's month, the day clamped to the month's length.
export function dueDate(referenceMonth: string, dueDay: number): string {
  const y = Number(referenceMonth.slice(0, 4));
  const m = Number(referenceMonth.slice(5, 7)) - 1;
  const last = new Date(y, m + 1, 0, 12).getDate();
  return toDateText(noon(y, m, clamp(Math.trunc(dueDay) || 1, 1, last)));
}

export interface ForecastRow {
  id: string;
  date: string;
  type: string;
  amount: number;
  recurrence_type?: string | null;
}

// The rows still to come (dated today or later), by date; with "Fixas" only
// fixed ones. Transfers take no part in the sums.
export function forecast<T extends ForecastRow>(rows: readonly T[], today: string, fixedOnly: boolean) {
  const ahead = rows
    .filter((r) => r.date >= today && (!fixedOnly || r.recurrence_type === 'fixed'))
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  const incomes = ahead.filter((r) => r.type === 'income');
  const expenses = ahead.filter((r) => r.type === 'expense');
  const inSum = incomes.reduce((s, r) => s + Math.abs(r.amount), 0);
  const outSum = expenses.reduce((s, r) => s + Math.abs(r.amount), 0);
  return { ahead, incomes, expenses, inSum, outSum, net: inSum - outSum };
}
