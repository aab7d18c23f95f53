import { describe, expect, it } from 'vitest';
import { documentOf } from './fieldMapping';
import { WRITE_MARK, fingerprint, isOwnWrite } from './ownWrites';

// A document as device "a" uploads it.
function written(fields: Record<string, unknown>) {
  const doc = { ...documentOf('transactions', fields, new Date(0)), _localId: fields.id, _deviceId: 'a' };
  return { ...doc, [WRITE_MARK]: fingerprint('transactions', doc), _syncedAt: '2026-03-10T15:00:00.000Z' };
}

describe('telling a device its own writes', () => {
  const mine = written({ id: 't1', transaction_type: 'expense', amount_cents: 1250, description: 'Pão' });
  it.each([
    ['as written, whatever the server time', { ...mine, _syncedAt: '2026-03-11T00:00:00.000Z' }, true],
    ['a field changed by a writer that kept the stamp', { ...mine, amount_cents: 1300 }, false],
    ['a field added to the shape by such a writer', { ...mine, notes: 'leite' }, false],
    ['written by another device', { ...mine, _deviceId: 'b' }, false],
    ['from before documents carried the mark', { ...mine, [WRITE_MARK]: undefined }, true],
    ['no document at all', null, false],
  ])('%s', (_, doc, own) => {
    expect(isOwnWrite('transactions', doc, 'a')).toBe(own);
  });

  it('fields outside the shape do not matter, absent and null do', () => {
    expect(isOwnWrite('transactions', { ...mine, mobile_only: 1 }, 'a')).toBe(true);
    const withNull = written({ id: 't2', notes: null });
    const withoutNotes: Record<string, unknown> = { ...withNull };
    delete withoutNotes.notes;
    expect(isOwnWrite('transactions', withoutNotes, 'a')).toBe(false);
  });
});
