import { describe, expect, it } from 'vitest';
import { parseDecimal, toCents } from './numbers';

describe('a decimal typed in a form', () => {
  it.each([
    ['150.50', 150.5],
    ['150,50', 150.5],
    ['-200', -200],
    [' 1500,00 ', 1500],
    ['0', 0],
    [',5', 0.5],
  ])('%j reads as %d', (text, value) => {
    expect(parseDecimal(text)).toBe(value);
  });

  // Text that only begins like a number is not one: "1.234,56" must not
  // become R$ 1,23 without a word.
  it.each(['', ' ', 'abc', '12abc', '1.234,56', '1,2,3', '1e3', 'Infinity', '0x10', '-'])(
    '%j is not a number',
    (text) => {
      expect(parseDecimal(text)).toBeNaN();
    },
  );

  it('cents round halves away from zero', () => {
    expect(toCents(150.5)).toBe(15050);
    expect(toCents(-0.005)).toBe(-1);
  });
});
