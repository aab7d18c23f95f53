export interface Bank {
  slug: string;
  name: string;
}

// The bank picker's order.
export const BANKS: readonly Bank[] = [
  { slug: 'nubank', name: 'Nubank' },
  { slug: 'itau', name: 'Itaú Unibanco' },
  { slug: 'bradesco', name: 'Bradesco' },
  { slug: 'bb', name: 'Banco do Brasil' },
  { slug: 'santander', name: 'Santander' },
  { slug: 'caixa', name: 'Caixa Econômica' },
  { slug: 'inter', name: 'Banco Inter' },
  { slug: 'c6', name: 'C6 Bank' },
  { slug: 'neon', name: 'Neon' },
  { slug: 'btg', name: 'BTG Pactual' },
  { slug: 'xp', name: 'XP Investimentos' },
  { slug: 'mercadopago', name: 'Mercado Pago' },
  { slug: 'picpay', name: 'PicPay' },
  { slug: 'stone', name: 'Stone' },
  { slug: 'pagbank', name: 'PagBank / PagSeguro' },
  { slug: 'efi', name: 'Efí (Gerencianet)' },
  { slug: 'sicoob', name: 'Sicoob' },
  { slug: 'sicredi', name: 'Sicredi' },
  { slug: 'credisis', name: 'Credisis' },
  { slug: 'cresol', name: 'Cresol' },
  { slug: 'unicred', name: 'Unicred' },
  { slug: 'uniprime', name: 'Uniprime' },
  { slug: 'ailos', name: 'Ailos' },
  { slug: 'banrisul', name: 'Banrisul' },
  { slug: 'brb', name: 'BRB (Banco Brasília)' },
  { slug: 'safra', name: 'Safra' },
  { slug: 'original', name: 'Banco Original' },
  { slug: 'bmg', name: 'Banco BMG' },
  { slug: 'bv', name: 'BV (Votorantim)' },
  { slug: 'abc', name: 'ABC Brasil' },
  { slug: 'daycoval', name: 'Daycoval' },
];

const ALIASES: Readonly<Record<string, string>> = {
  nupagamentos: 'nubank',
  itauunibanco: 'itau',
  bancodobrasil: 'bb',
  caixaeconomica: 'caixa',
  bancointer: 'inter',
  c6bank: 'c6',
  btgpactual: 'btg',
  xpinvestimentos: 'xp',
  pagseguro: 'pagbank',
  gerencianet: 'efi',
  bancobrasilia: 'brb',
  bancooriginal: 'original',
  bancovotorantim: 'bv',
  abcbrasil: 'abc',
};

const KNOWN = new Set(BANKS.map((b) => b.slug));

export function normalizeSlug(slug: string): string {
  return slug.toLowerCase().replace(/[\s\-_.]/g, '');
}

// The logo slug for a stored bank slug, or null when it has no logo.
export function resolveBankSlug(slug: string | null | undefined): string | null {
  if (!slug) return null;
  const n = normalizeSlug(slug);
  if (KNOWN.has(n)) return n;
  return Object.hasOwn(ALIASES, n) ? ALIASES[n] : null;
}

export function bankLogoUrl(slug: string): string {
  return `/bank-logos/${slug}.svg`;
}

export const LETTER_COLORS = [
  '#a3e635',
  '#22d3ee',
  '#a855f7',
  '#f97316',
  '#ec4899',
  '#22c55e',
  '#3b82f6',
  '#ef4444',
] as const;

// Colour of the letter square: a 32-bit string hash over the slug as given.
export function letterColor(slug: string | null | undefined): string {
  if (!slug) return LETTER_COLORS[0];
  let hash = 0;
  for (let i = 0; i < slug.length; i++) {
    hash = (Math.imul(hash, 31) + slug.charCodeAt(i)) >>> 0;
  }
  return LETTER_COLORS[hash % 8];
}

export function fallbackLetter(slug: string | null | undefined, initial?: string | null): string {
  if (initial) return initial.charAt(0).toUpperCase();
  if (slug) return slug.charAt(0).toUpperCase();
  return '?';
}

// The form colour swatches; the first is the default.
export const SWATCH_COLORS = [
  '#a3e635',
  '#22d3ee',
  '#a855f7',
  '#f97316',
  '#ec4899',
  '#22c55e',
  '#3b82f6',
  '#ef4444',
  '#eab308',
  '#94a3b8',
] as const;
