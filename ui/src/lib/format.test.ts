import { afterAll, describe, expect, it, vi } from 'vitest';
import {
  formatAmount,
  formatCents,
  dayHeading,
  formatDate,
  formatDayMonth,
  formatMonth,
  formatReais,
  localToday,
  parseLocalDate,
  utcToday,
} from './format';

const nbsp = '\u00a0';

describe('money', () => {
  it.each([
    [123456, `R$${nbsp}1.234,56`],
    [0, `R$${nbsp}0,00`],
    [5, `R$${nbsp}0,05`],
    [-98765, `\u2212R$${nbsp}987,65`],
    [100000000000000, `R$${nbsp}1.000.000.000.000,00`],
  ])('%d cents shows as %s', (cents, text) => {
    expect(formatCents(cents)).toBe(text);
  });

  it('reais and plain amounts', () => {
    expect(formatReais(1234.5)).toBe(`R$${nbsp}1.234,50`);
    expect(formatAmount(1234.5)).toBe('1.234,50');
    expect(formatAmount(0.005)).toBe('0,01');
    expect(formatReais(-1.5)).toBe(`\u2212R$${nbsp}1,50`);
    expect(formatAmount(-1234.5)).toBe('\u22121.234,50');
  });
});

describe('dates never shift by a day', () => {
  afterAll(() => {
    vi.unstubAllEnvs();
  });

  it.each(['UTC', 'America/Sao_Paulo', 'Pacific/Kiritimati', 'Pacific/Pago_Pago', 'Asia/Tokyo'])(
    'in %s',
    (tz) => {
      vi.stubEnv('TZ', tz);
      expect(formatDate('2024-03-01')).toBe('01/03/2024');
      expect(formatDate('2023-12-31')).toBe('31/12/2023');
      expect(formatDate('2024-01-01')).toBe('01/01/2024');
      expect(formatDayMonth('2024-02-29')).toBe('29/02');
      expect(formatMonth('2024-03')).toBe('março de 2024');
      expect(formatMonth('2024-01-31')).toBe('janeiro de 2024');
      const d = parseLocalDate('2024-10-20')!;
      expect([d.getFullYear(), d.getMonth(), d.getDate()]).toEqual([2024, 9, 20]);
    },
  );

  it('local and UTC today differ late in the evening west of UTC', () => {
    vi.stubEnv('TZ', 'America/Sao_Paulo');
    const late = new Date('2024-05-10T23:30:00-03:00');
    expect(localToday(late)).toBe('2024-05-10');
    expect(utcToday(late)).toBe('2024-05-11');
  });

  it('text that is not a date is shown as it came', () => {
    expect(formatDate('')).toBe('');
    expect(formatDate('ontem')).toBe('ontem');
    expect(formatDate('2024-13-45')).toBe('2024-13-45');
    expect(parseLocalDate('2023-02-29')).toBeNull();
  });
});

describe('day headings', () => {
  it.each([
    ['2026-03-05', '2026-12-17', 'Quinta-feira · 05 de março'],
    ['2027-09-13', '2026-12-17', 'Segunda-feira · 13 de setembro de 2027'],
    ['2025-12-31', '2026-01-02', 'Quarta-feira · 31 de dezembro de 2025'],
  ])('%s seen on %s reads %j', (date, today, text) => {
    expect(dayHeading(date, today)).toBe(text);
  });
});
