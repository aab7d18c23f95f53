// The period selector of the transactions screen: a mode and a navigation
// date, turned into the list filter's period fields and the label shown
// between the arrows. Every date here is a local calendar date.
import { toDateText } from './format';

export type PeriodMode = 'week' | 'month' | 'year';

export interface PeriodRange {
  period: 'custom';
  dateFrom: string;
  dateTo: string;
  label: string;
}

const atNoon = (y: number, m: number, d: number) => new Date(y, m, d, 12, 0, 0, 0);
const daysIn = (y: number, m: number) => new Date(y, m + 1, 0, 12).getDate();
const pad2 = (n: number) => String(n).padStart(2, '0');

const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

// "mar", "dez": the pt-BR abbreviation without its trailing dot.
export function shortMonth(d: Date): string {
  return d.toLocaleDateString('pt-BR', { month: 'short' }).replace(/\.$/, '');
}

export function monthLabel(d: Date): string {
  return capitalise(d.toLocaleDateString('pt-BR', { month: 'long', year: 'numeric' }));
}

export function weekBounds(nav: Date): { sunday: Date; saturday: Date } {
  const sunday = atNoon(nav.getFullYear(), nav.getMonth(), nav.getDate() - nav.getDay());
  const saturday = atNoon(sunday.getFullYear(), sunday.getMonth(), sunday.getDate() + 6);
  return { sunday, saturday };
}

export function periodRange(mode: PeriodMode, nav: Date): PeriodRange {
  const y = nav.getFullYear();
  const m = nav.getMonth();
  if (mode === 'year') {
    return { period: 'custom', dateFrom: `${y}-01-01`, dateTo: `${y}-12-31`, label: String(y) };
  }
  if (mode === 'month') {
    return {
      period: 'custom',
      dateFrom: toDateText(atNoon(y, m, 1)),
      dateTo: toDateText(atNoon(y, m, daysIn(y, m))),
      label: monthLabel(nav),
    };
  }
  // The list shows exactly the week the label names, the current one too:
  // the backend's own "week" (the seven days up to today, with nothing to end
  // it) would list every future installment under this week's label. The
  // dates also name the exported file.
  const { sunday, saturday } = weekBounds(nav);
  const part = (d: Date) => `${pad2(d.getDate())} ${shortMonth(d)}`;
  return {
    period: 'custom',
    dateFrom: toDateText(sunday),
    dateTo: toDateText(saturday),
    label: `${part(sunday)} – ${part(saturday)}`,
  };
}

// One step of the arrows; a month step keeps the day where the target month
// has it, else its last day (31 January -> 28/29 February).
export function shiftNav(mode: PeriodMode, nav: Date, direction: 1 | -1): Date {
  const y = nav.getFullYear();
  const m = nav.getMonth();
  const d = nav.getDate();
  if (mode === 'week') return atNoon(y, m, d + 7 * direction);
  const months = mode === 'month' ? direction : 12 * direction;
  const target = atNoon(y, m + months, 1);
  const ty = target.getFullYear();
  const tm = target.getMonth();
  return atNoon(ty, tm, Math.min(d, daysIn(ty, tm)));
}
