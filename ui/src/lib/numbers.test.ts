import { describe, expect, it } from 'vitest';
import { centsToInput, parseMoney, toCents } from './numbers';

describe('money typed in a field', () => {
  it.each([
    // the three spellings of one amount
    ['1.234,56', 123456],
    ['1234,56', 123456],
    ['1234.56', 123456],
    // "," present: every "." is a thousands point
    ['12.345.678,90', 1234567890],
    ['150,5', 15050],
    [',5', 50],
    ['0,00', 0],
    // no ",": a "." before exactly three digits is a thousands point
    ['1.234', 123400],
    ['1.234.567', 123456700],
    ['150.50', 15050],
    ['1.5', 150],
    ['.5', 50],
    // plain and signed
    ['25', 2500],
    [' 1500,00 ', 150000],
    ['-200', -20000],
    ['−200,50', -20050],
    ['-1.234,56', -123456],
    // past the cents: halves away from zero
    ['0,001', 0],
    ['0,005', 1],
    ['0,0049', 0],
    ['-0,005', -1],
    ['10000000000', 1000000000000],
  ])('%j reads as %d cents', (text, cents) => {
    expect(parseMoney(text)).toBe(cents);
  });

  // Text that only looks like an amount is refused, never read as another one.
  it.each([
    '',
    ' ',
    '-',
    'abc',
    '12abc',
    'R$ 10',
    '1,2,3',
    '1.23,45',
    '12.34.567',
    '1234.567',
    '0.500',
    '1.234,',
    '1,',
    '1.',
    '1e3',
    'Infinity',
    '0x10',
    '1 234',
    '99999999999999999999',
  ])('%j is refused', (text) => {
    expect(parseMoney(text)).toBeNull();
  });

  it('cents back to the field', () => {
    expect(centsToInput(123456)).toBe('1234,56');
    expect(centsToInput(5)).toBe('0,05');
    expect(centsToInput(-20000)).toBe('-200,00');
    expect(parseMoney(centsToInput(98765))).toBe(98765);
  });

  it('cents round halves away from zero', () => {
    expect(toCents(150.5)).toBe(15050);
    expect(toCents(-0.005)).toBe(-1);
  });
});
