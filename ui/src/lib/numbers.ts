// Money as a Brazilian types it. "," is the decimal mark when present, and
// then every "." is a thousands point ("1.234,56"); without ",", a "."
// followed by exactly three digits is a thousands point ("1.234") and any
// other single "." the decimal mark ("1234.56"). Anything else, including
// thousands points in the wrong places, is refused rather than read as some
// other amount. Money fields are text fields: the web view's number field
// drops "50,25".

// Thousands groups: "1.234", "12.345.678"; no leading zero.
const GROUPED = /^[1-9]\d{0,2}(\.\d{3})+$/;
const DIGITS = /^\d+$/;

function integerPart(text: string): string | null {
  if (DIGITS.test(text)) return text;
  return GROUPED.test(text) ? text.replace(/\./g, '') : null;
}

// Signed cents, or null when the text is not an amount. Digits past the
// cents round half away from zero ("0,005" is one cent).
export function parseMoney(text: string): number | null {
  let t = String(text).trim();
  let sign = 1;
  if (/^[-−]/.test(t)) {
    sign = -1;
    t = t.slice(1).trim();
  }
  let whole: string | null;
  let fraction = '';
  const comma = t.indexOf(',');
  if (comma >= 0) {
    fraction = t.slice(comma + 1);
    const head = t.slice(0, comma);
    whole = head === '' ? '0' : integerPart(head);
    if (!DIGITS.test(fraction)) return null;
  } else {
    const dots = t.split('.').length - 1;
    if (dots === 0) whole = DIGITS.test(t) ? t : null;
    else if (dots > 1 || /\.\d{3}$/.test(t)) whole = integerPart(t);
    else {
      const [head, tail] = t.split('.');
      whole = head === '' ? '0' : DIGITS.test(head) ? head : null;
      fraction = tail;
      if (!DIGITS.test(fraction)) return null;
    }
  }
  if (whole === null) return null;
  const padded = (fraction + '00').slice(0, 2);
  const up = fraction.length > 2 && fraction[2] >= '5' ? 1 : 0;
  const cents = Number(whole) * 100 + Number(padded) + up;
  if (!Number.isSafeInteger(cents)) return null;
  return cents === 0 ? 0 : sign * cents;
}

// Cents as a money field shows them for editing: "1234,56".
export function centsToInput(cents: number): string {
  const sign = cents < 0 ? '-' : '';
  const abs = Math.abs(Math.round(cents));
  return `${sign}${Math.floor(abs / 100)},${String(abs % 100).padStart(2, '0')}`;
}

// Reais to cents, halves away from zero.
export function toCents(reais: number): number {
  return Math.sign(reais) * Math.round(Math.abs(reais) * 100);
}
