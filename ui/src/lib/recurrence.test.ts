import { describe, expect, it } from 'vitest';
import { chooseType, clampCount, clampInterval, nextOccurrenceText, recurrenceFields, recurrencePreview } from './recurrence';

const nbsp = '\u00a0';

describe('recurrence picker', () => {
  it('choosing a type keeps what it shares and resets the rest', () => {
    const custom = { type: 'custom_days' as const, count: 9, interval: 3, adjust_weekend: true };
    expect(chooseType(custom, 'installment')).toEqual({ type: 'installment', count: 9 });
    expect(chooseType({ type: 'single' }, 'installment')).toEqual({ type: 'installment', count: 2 });
    expect(chooseType({ type: 'single' }, 'custom_days')).toEqual({ type: 'custom_days', count: 4, interval: 7 });
    expect(chooseType({ type: 'fixed', frequency: 'weekly' }, 'fixed')).toEqual({ type: 'fixed', frequency: 'weekly' });
    expect(chooseType(custom, 'fixed')).toEqual({ type: 'fixed', frequency: 'monthly' });
    expect(chooseType(custom, 'single')).toEqual({ type: 'single' });
  });

  it.each([
    ['installment', '1', 2],
    ['installment', '361', 360],
    ['installment', 'abc', 2],
    ['installment', '12', 12],
    ['custom_days', '0', 1],
    ['custom_days', '500', 120],
    ['custom_days', '', 1],
  ] as const)('%s count %j is %d', (type, text, want) => {
    expect(clampCount(type, text)).toBe(want);
  });

  it('interval', () => {
    expect([clampInterval('0'), clampInterval('x'), clampInterval('15')]).toEqual([1, 1, 15]);
  });

  it('previews', () => {
    expect(recurrencePreview({ type: 'installment', count: 3 }, 100)).toEqual([
      `Parcelado em 3x de R$${nbsp}33,33`,
      'Descricao sera "... 1/3", "... 2/3" etc.',
    ]);
    expect(recurrencePreview({ type: 'installment', count: 3 }, 0)).toEqual([]);
    expect(recurrencePreview({ type: 'custom_days', count: 1, interval: 7 }, 0)).toEqual(['Serao criadas 1 transacao.']);
    expect(recurrencePreview({ type: 'custom_days', count: 4, interval: 7 }, 0)).toEqual(['Serao criadas 4 transacoes.']);
    expect(nextOccurrenceText({ type: 'custom_days', count: 4, interval: 7 }, '2026-12-28')).toBe(
      'Proximo lancamento em 04 de jan. de 2027',
    );
    expect(nextOccurrenceText({ type: 'installment', count: 4 }, '2026-12-28')).toBeNull();
  });

  it('fields for the series commands, unset ones null', () => {
    expect(recurrenceFields({ type: 'fixed', frequency: 'monthly' })).toEqual({
      recurrence_type: 'fixed',
      recurrence_frequency: 'monthly',
      recurrence_interval: null,
      recurrence_count: null,
      recurrence_adjust_weekend: false,
    });
    expect(recurrenceFields({ type: 'custom_days', count: 4, interval: 10, adjust_weekend: true })).toEqual({
      recurrence_type: 'custom_days',
      recurrence_frequency: null,
      recurrence_interval: 10,
      recurrence_count: 4,
      recurrence_adjust_weekend: true,
    });
  });
});
