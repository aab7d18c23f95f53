import { describe, expect, it } from 'vitest';
import { dateError, dateText, dateValue, maskDate } from './dateInput';

describe('the date field', () => {
  it.each([
    ['1', '1'],
    ['17', '17'],
    ['171', '17/1'],
    ['17/12', '17/12'],
    ['17122026', '17/12/2026'],
    ['17/12/20261', '17/12/2026'],
    ['a1b7', '17'],
  ])('typing %j shows %j', (typed, shown) => {
    expect(maskDate(typed)).toBe(shown);
  });

  it.each([
    ['17/12/2026', '2026-12-17'],
    ['29/02/2028', '2028-02-29'],
    // not a day: the text stays, and the form refuses it
    ['29/02/2027', '29/02/2027'],
    ['31/04/2026', '31/04/2026'],
    ['00/01/2026', '00/01/2026'],
    ['01/13/2026', '01/13/2026'],
    ['01/01/0202', '01/01/0202'],
    // one Backspace from a full date is no date
    ['17/12/202', '17/12/202'],
    ['', ''],
  ])('%j is the value %j', (text, value) => {
    expect(dateValue(text)).toBe(value);
  });

  it('shows a stored date as dd/mm/aaaa and anything else as typed', () => {
    expect(dateText('2026-12-17')).toBe('17/12/2026');
    expect(dateText('17/12/202')).toBe('17/12/202');
    expect(dateText('')).toBe('');
  });

  it.each([
    ['2026-12-17', false, null],
    ['', false, 'Data obrigatória'],
    ['  ', false, 'Data obrigatória'],
    ['', true, null],
    ['17/12/202', false, 'Data inválida'],
    ['17/12/202', true, 'Data inválida'],
    ['31/04/2026', true, 'Data inválida'],
    ['2026-02-30', false, 'Data inválida'],
  ])('%j (optional %s) is refused with %j', (value, optional, error) => {
    expect(dateError(value, optional)).toBe(error);
  });
});
