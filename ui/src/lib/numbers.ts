// A decimal typed in a form: its first "," read as the decimal point (money
// fields are text fields, since the web view's number field drops "50,25"). Text
// that merely begins like a number ("1.234,56", "12abc") is not one, so a
// thousands point is refused instead of silently cutting the value.
const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)$/;

export function parseDecimal(text: string): number {
  const t = String(text).trim().replace(',', '.');
  return DECIMAL.test(t) ? Number(t) : NaN;
}

// Reais to cents, halves away from zero.
export function toCents(reais: number): number {
  return Math.sign(reais) * Math.round(Math.abs(reais) * 100);
}
