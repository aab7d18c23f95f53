// A decimal typed in a form: its first "," read as the decimal point.
export function parseDecimal(text: string): number {
  return parseFloat(String(text).replace(',', '.'));
}

// Reais to cents, halves away from zero.
export function toCents(reais: number): number {
  return Math.sign(reais) * Math.round(Math.abs(reais) * 100);
}
