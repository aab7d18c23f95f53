// The date field's text: always dd/mm/aaaa, whatever the system locale.
// A form keeps one string per date: YYYY-MM-DD once the text is a complete,
// real calendar day, else the text as typed so far, so a half-typed or
// impossible date can never pass for a full one.
import { formatDate, parseLocalDate } from './format';

export const DATE_PLACEHOLDER = 'dd/mm/aaaa';

// Years outside this range are taken for typing slips ("0202").
const FIRST_YEAR = 1900;
const LAST_YEAR = 2199;

export const isDateValue = (value: string) => /^\d{4}-\d{2}-\d{2}$/.test(value) && parseLocalDate(value) !== null;

// What the field shows for a form value.
export function dateText(value: string): string {
  return isDateValue(value) ? formatDate(value) : value;
}

// The digits typed, with the slashes put in as they are reached.
export function maskDate(text: string): string {
  const d = text.replace(/\D/g, '').slice(0, 8);
  if (d.length <= 2) return d;
  if (d.length <= 4) return `${d.slice(0, 2)}/${d.slice(2)}`;
  return `${d.slice(0, 2)}/${d.slice(2, 4)}/${d.slice(4)}`;
}

// The form value for the text in the field.
export function dateValue(text: string): string {
  const masked = maskDate(text);
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(masked);
  if (!m) return masked;
  const year = Number(m[3]);
  const iso = `${m[3]}-${m[2]}-${m[1]}`;
  return year >= FIRST_YEAR && year <= LAST_YEAR && parseLocalDate(iso) ? iso : masked;
}

// The form's check of a date value: null when it is a date; an optional
// field may also be left empty.
export function dateError(value: string, optional = false): string | null {
  if (isDateValue(value)) return null;
  if (value.trim() === '') return optional ? null : 'Data obrigatória';
  return 'Data inválida';
}
