import { describe, expect, it } from 'vitest';
import { fireEvent, render } from '@testing-library/react';
import { BankLogo } from '../components/BankLogo';
import { BANKS, fallbackLetter, letterColor, normalizeSlug, resolveBankSlug } from './banks';

describe('bank slugs', () => {
  it.each([
    ['nubank', 'nubank'],
    ['Banco do Brasil', 'bb'],
    ['Nu-Pagamentos', 'nubank'],
    ['ITAU', 'itau'],
    ['itau_unibanco', 'itau'],
    ['Banco.Original', 'original'],
    [' c6 bank ', 'c6'],
    ['Pag-Seguro', 'pagbank'],
    ['banco votorantim', 'bv'],
    ['ABC Brasil', 'abc'],
    ['Mercado_Pago', 'mercadopago'],
    ['xyz', null],
    ['', null],
    [null, null],
  ])('%s resolves to %s', (slug, expected) => {
    expect(resolveBankSlug(slug)).toBe(expected);
  });

  it('every listed bank resolves to itself and has 31 entries', () => {
    expect(BANKS).toHaveLength(31);
    for (const b of BANKS) expect(resolveBankSlug(b.slug)).toBe(b.slug);
    expect(normalizeSlug('A-b_c.d e\tf')).toBe('abcdef');
  });
});

describe('letter fallback', () => {
  it.each([
    ['xyz', '#22d3ee'], // hash 119193
    ['a', '#22d3ee'],
    ['Banco do Brasil', '#22c55e'], // hash 1462471989: past 2^31
    ['nu-pagamentos-sa', '#a3e635'], // wraps past 2^32
    ['uniprime_cooperativa', '#ef4444'],
    [null, '#a3e635'],
    ['', '#a3e635'],
  ])('%s takes colour %s', (slug, colour) => {
    expect(letterColor(slug)).toBe(colour);
  });

  it('letter: initial, else the slug, else "?"', () => {
    expect(fallbackLetter('xyz')).toBe('X');
    expect(fallbackLetter('xyz', 'banco')).toBe('B');
    expect(fallbackLetter(null)).toBe('?');
  });

  it('the component shows the logo for a known slug and the letter otherwise', () => {
    const { container, rerender } = render(<BankLogo slug="Banco do Brasil" />);
    expect(container.querySelector('img')?.getAttribute('src')).toBe('/bank-logos/bb.svg');
    rerender(<BankLogo slug="xyz" size={40} />);
    const letter = container.querySelector('.bank-logo-letter') as HTMLElement;
    expect(letter.textContent).toBe('X');
    expect(letter.style.background).toBe('rgb(34, 211, 238)');
  });

  it('a logo that fails to load falls back to the letter, the initial first', () => {
    const { container } = render(<BankLogo slug="nubank" initial="roxinho" />);
    fireEvent.error(container.querySelector('img')!);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.bank-logo-letter')?.textContent).toBe('R');
  });
});
