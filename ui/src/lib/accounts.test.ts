import { describe, expect, it } from 'vitest';
import { accountTotals, createAccountInput, needsOpeningTx, normaliseAccounts, openingBalanceTx } from './accounts';

describe('account records', () => {
  it('normalises missing fields and nests sub-accounts', () => {
    const list = normaliseAccounts([
      { id: 'a', name: 'A', type: 'savings', balance: 12.345 },
      { id: 'b', name: 'B', account_type: 'checking', balance_cents: 500, counts_as_patrimony: 1 },
      { id: 'a1', name: 'A1', type: 'savings', balance_cents: 1, parent_account_id: 'a', account_subtype: 'quota' },
    ]);
    expect(list[0]).toMatchObject({ balance_cents: 1235, account_type: 'savings', account_subtype: 'savings', parent_account_id: null });
    expect(list[1]).toMatchObject({ type: 'checking', balance: 5, account_subtype: 'checking', counts_as_patrimony: true });
    expect(list[0].sub_accounts.map((s) => s.id)).toEqual(['a1']);
  });

  it('totals: patrimony and cards kept apart from the available balance', () => {
    const list = normaliseAccounts([
      { id: 'c', name: 'C', type: 'checking', balance_cents: 10000 },
      { id: 'q', name: 'Q', type: 'checking', balance_cents: 3000, parent_account_id: 'c', counts_as_patrimony: true },
      { id: 's', name: 'S', type: 'savings', balance_cents: -500, parent_account_id: 'c' },
      { id: 'k', name: 'K', type: 'credit_card', balance_cents: 700 },
      { id: 'l', name: 'L', type: 'credit', balance_cents: 300 },
    ]);
    expect(accountTotals(list)).toEqual({ available: 9500, patrimony: 3000, cardInvoices: 1000 });
  });
});

describe('new account', () => {
  const form = { name: ' Itaú ', type: 'checking', balance: 150.5, balanceDate: '', color: '#a3e635', bankSlug: 'itau' };

  it('without a date the balance goes in the account, with no transaction', () => {
    expect(createAccountInput(form)).toEqual({
      name: 'Itaú',
      type: 'checking',
      balance_cents: 15050,
      color: '#a3e635',
      bank_slug: 'itau',
      balance_reference_cents: null,
      balance_reference_date: null,
    });
    expect(needsOpeningTx(form)).toBe(false);
  });

  it('with a date: 0 in the account, the reference, and its own transaction', () => {
    const dated = { ...form, balanceDate: '2026-01-10' };
    expect(createAccountInput(dated)).toMatchObject({ balance_cents: 0, balance_reference_cents: 15050, balance_reference_date: '2026-01-10' });
    expect(needsOpeningTx(dated)).toBe(true);
    expect(openingBalanceTx('id1', 150.5, '2026-01-10')).toEqual({
      account_id: 'id1',
      transaction_type: 'income',
      amount_cents: 15050,
      description: 'Saldo anterior',
      category: 'cat-other',
      date: '2026-01-10',
    });
    expect(openingBalanceTx('id1', -200, '2026-01-10')).toMatchObject({ transaction_type: 'expense', amount_cents: 20000 });
    expect(needsOpeningTx({ ...dated, balance: 0 })).toBe(false);
  });

  it('a card account starts at 0 whatever was typed', () => {
    const card = { ...form, type: 'credit_card', balanceDate: '2026-01-10' };
    expect(createAccountInput(card)).toMatchObject({ balance_cents: 0, balance_reference_cents: null, balance_reference_date: null });
    expect(needsOpeningTx(card)).toBe(false);
  });
});
