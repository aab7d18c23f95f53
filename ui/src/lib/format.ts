// Money and date display shared by every screen. Dates travel as YYYY-MM-DD
// and are read by their local components, never through UTC midnight, so a
// date never moves by a day whatever the time zone.

const brl = new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' });
const plain = new Intl.NumberFormat('pt-BR', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const compact = new Intl.NumberFormat('pt-BR', { notation: 'compact', maximumFractionDigits: 1 });

// One minus sign everywhere: the rows and day totals write "−" (U+2212)
// before their amounts, so the formats use it too instead of "-".
const minus = (text: string) => text.replace('-', '\u2212');

export function formatCents(cents: number): string {
  return minus(brl.format(cents / 100));
}

export function formatReais(reais: number): string {
  return minus(brl.format(reais));
}

export function formatAmount(value: number): string {
  return minus(plain.format(value));
}

export function formatCompact(value: number): string {
  return compact.format(value);
}

// A count with its word: "1 conta", "3 contas".
export function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

// The calendar date of a YYYY-MM-DD text, at local noon.
export function parseLocalDate(text: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (!m) return null;
  const [y, mo, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const d = new Date(y, mo - 1, day, 12, 0, 0, 0);
  // Refuse what Date would roll over (month 13, 31 April).
  return d.getFullYear() === y && d.getMonth() === mo - 1 && d.getDate() === day ? d : null;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

export function toDateText(d: Date): string {
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

// dd/mm/yyyy; a text that is not a date is shown as it came.
export function formatDate(text: string): string {
  const d = parseLocalDate(text);
  if (!d) return text;
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${d.getFullYear()}`;
}

export function formatDayMonth(text: string): string {
  const d = parseLocalDate(text);
  if (!d) return text;
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}`;
}

// A day group's heading: "Quinta-feira · 17 de dezembro", with the year
// when it is not the year of `today` ("… de 2027").
export function dayHeading(text: string, today: string = localToday()): string {
  const d = parseLocalDate(text);
  if (!d) return text;
  const weekday = d.toLocaleDateString('pt-BR', { weekday: 'long' });
  const month = d.toLocaleDateString('pt-BR', { month: 'long' });
  const year = text.slice(0, 4) === today.slice(0, 4) ? '' : ` de ${d.getFullYear()}`;
  return `${weekday.charAt(0).toUpperCase()}${weekday.slice(1)} · ${pad2(d.getDate())} de ${month}${year}`;
}

// "março de 2024" for "2024-03" (or any date of that month).
export function formatMonth(text: string): string {
  const m = /^(\d{4})-(\d{2})/.exec(text);
  if (!m) return text;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, 1, 12);
  return d.toLocaleDateString('pt-BR', { month: 'long', year: 'numeric' });
}

export function localToday(now: Date = new Date()): string {
  return toDateText(now);
}

export function utcToday(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

// Taken once when the interface loads and not renewed while it runs.
export const UTC_DATE_AT_LOAD = utcToday();
