import { describe, expect, it } from 'vitest';
import { applyCommandOf, centsOf, documentOf, removeCommandOf } from './fieldMapping';
import type { CloudCollection } from './fieldMapping';

const NOW = new Date('2026-03-10T15:00:00.123Z');

describe('cents of an uploaded record', () => {
  it.each([
    [{ amount_cents: 1234 }, 1234],
    [{ amount_cents: 1234.5 }, 1235],
    [{ amount_cents: -2.5 }, -2], // halves go up
    [{ amount_cents: '1234', amount: 12.34 }, 1234], // a text is no number: the reais field
    [{ amount: 12.345 }, 1235],
    [{ amount: 1.005 }, 101],
    [{ amount: 0.1 + 0.2 }, 30],
    [{ amount: '12' }, 0],
    [{}, 0],
    [{ amount_cents: null, amount: null }, 0],
  ])('%j gives %i', (record, cents) => {
    expect(centsOf(record, 'amount_cents', 'amount')).toBe(cents);
  });
});

describe('documents uploaded per collection', () => {
  const cases: [CloudCollection, Record<string, unknown>, Record<string, unknown>][] = [
    [
      'accounts',
      { id: 'a1', name: 'Conta', type: 'checking', balance: 10.5, balance_reference_cents: '9', color: null },
      {
        id: 'a1',
        name: 'Conta',
        type: 'checking',
        balance_cents: 1050,
        balance_reference_cents: null,
        balance_reference_date: null,
        currency: 'BRL',
        bank_slug: null,
        color: null,
        icon: null,
        is_active: true,
        created_at: null,
        updated_at: null,
        parent_account_id: null,
        counts_as_patrimony: false,
        card_id: null,
        card_last_four: null,
        card_brand: null,
        credit_limit_cents: null,
        closing_day: null,
        due_day: null,
        linked_account_id: null,
        current_invoice_total_cents: null,
        current_invoice_status: null,
        current_invoice_id: null,
      },
    ],
    [
      'accounts',
      {
        id: 'k1',
        name: 'Visa',
        type: 'credit_card',
        balance_cents: 0,
        is_active: false,
        counts_as_patrimony: 1,
        card_id: 'c1',
        last_four: 4321,
        brand: 'visa',
        credit_limit_cents: 500000,
        closing_day: 25,
        due_day: '5',
      },
      {
        is_active: false,
        counts_as_patrimony: 1,
        card_id: 'c1',
        card_last_four: '4321',
        card_brand: 'visa',
        credit_limit_cents: 500000,
        closing_day: 25,
        due_day: null,
      },
    ],
    [
      'transactions',
      { id: 't1', account_id: 'a1', type: 'income', amount: 99.99, date: '2026-03-01', status: '', category: 'cat-x' },
      {
        id: 't1',
        account_id: 'a1',
        category_id: 'cat-x',
        transaction_type: 'income',
        type: 'income',
        amount_cents: 9999,
        description: '',
        category: 'cat-x',
        date: '2026-03-01',
        recurrence_group_id: '',
        recurrence_type: null,
        recurrence_interval: null,
        recurrence_count: null,
        recurrence_current: null,
        bank_slug: '',
        status: 'confirmed',
        transfer_destination_account_id: null,
        transfer_link_id: null,
        transfer_role: null,
        transfer_kind: null,
        display_order_key: '2026-03-01|t1',
        notes: null,
        created_at: null,
        updated_at: null,
        is_invoice_payment: false,
        invoice_payment_id: null,
        fitid: null,
        account_name: null,
        account_color: null,
      },
    ],
    [
      'transactions',
      {
        id: 't2',
        transaction_type: 'transfer',
        type: 'income',
        category_id: 'cat-a',
        category: 'cat-b',
        amount_cents: 500,
        recurrence_interval: '2',
        recurrence_count: 3,
        display_order_key: 'k',
        status: 'pending',
        is_invoice_payment: 0,
      },
      {
        transaction_type: 'transfer',
        type: 'transfer',
        category_id: 'cat-a',
        category: 'cat-b',
        recurrence_interval: null,
        recurrence_count: 3,
        display_order_key: 'k',
        status: 'pending',
        is_invoice_payment: 0,
      },
    ],
    [
      'cards',
      { id: 'c1', name: 'Visa', credit_limit: 1500.5, closing_day: '25', due_day: 'x', last_four: null },
      {
        id: 'c1',
        name: 'Visa',
        last_four: null,
        brand: '',
        color: null,
        credit_limit_cents: 150050,
        closing_day: 25,
        due_day: 0,
        created_at: null,
        current_invoice_total_cents: null,
        current_invoice_status: null,
        current_invoice_id: null,
        linked_account_id: null,
        bank_slug: null,
        credit_account_id: null,
        credit_card_account_id: null,
      },
    ],
    [
      'card_invoices',
      { id: 'i1', card_id: 'c1', reference_month: '2026-03', status: '', total: 12.3, due_date: '2026-04-05' },
      {
        id: 'i1',
        card_id: 'c1',
        reference_month: '2026-03',
        status: 'open',
        total_cents: 1230,
        due_date: '2026-04-05',
        closed_at: null,
        paid_at: null,
        created_at: null,
      },
    ],
    [
      'card_transactions',
      { id: 'p1', card_id: 'c1', description: 'TV', category: '', amount_cents: 100, installment_current: 0, installment_total: 'x' },
      {
        id: 'p1',
        card_id: 'c1',
        invoice_id: null,
        description: 'TV',
        category: 'Outros',
        amount_cents: 100,
        date: '',
        installment_current: 1,
        installment_total: 0,
        installment_group_id: null,
        fitid: null,
        notes: null,
        status: 'pending',
        created_at: null,
      },
    ],
    [
      'card_transactions',
      { id: 'p2', installment_current: null, installment_total: 3, status: 'reconciled', notes: 'n' },
      { installment_current: 1, installment_total: 3, status: 'reconciled', notes: 'n' },
    ],
    [
      'categories',
      { id: 'g1', name: 'Lazer', type: 'expense', color: '#123456', icon: 'circle', product: 'cards', extra: 1 },
      { id: 'g1', name: 'Lazer', type: 'expense', color: '#123456', icon: 'circle', product: 'cards', parent_id: null },
    ],
    [
      'invoice_payments',
      { id: 'ip1', invoiceId: 'i1', accountId: 'a1', paymentDate: '2026-03-08', isPaid: true, transactionId: 't9' },
      {
        invoice_id: 'i1',
        account_id: 'a1',
        amount_cents: 0,
        payment_date: '2026-03-08',
        is_paid: true,
        transaction_id: 't9',
        updated_at: '2026-03-10T15:00:00.123Z',
      },
    ],
  ];

  // The first case of a collection lists the whole document; later ones the
  // fields they are about.
  it.each(cases.map((c, i) => [...c, cases.findIndex((d) => d[0] === c[0]) === i] as const))(
    '%s %j',
    (collection, record, expected, whole) => {
      const doc = documentOf(collection, record, NOW);
      if (whole) expect(doc).toEqual(expected);
      else expect(doc).toMatchObject(expected);
    },
  );

  it('an invoice payment document carries neither id nor creation time', () => {
    const doc = documentOf('invoice_payments', { id: 'ip', invoice_id: 'i', account_id: 'a', created_at: 'x' }, NOW);
    expect(doc).not.toHaveProperty('id');
    expect(doc).not.toHaveProperty('created_at');
  });
});

describe('documents applied through the backend', () => {
  it.each([
    [{ id: 't', transaction_type: 'income' }, 'income'],
    [{ id: 't', type: 'transfer', transaction_type: 'income' }, 'transfer'],
    [{ id: 't' }, 'expense'],
  ])('a transaction %j is applied with type %s', (record, type) => {
    expect(applyCommandOf('transactions', record)).toMatchObject({
      cmd: 'upsert_transaction',
      args: { payload: { type } },
    });
  });

  it('transactions take their category from category_id first and numbers only as numbers', () => {
    const { args } = applyCommandOf('transactions', {
      id: 't',
      category_id: 'cat-a',
      category: 'cat-b',
      amount_cents: '10',
      recurrence_count: 3,
      is_invoice_payment: 'sim',
    })!;
    expect(args.payload).toMatchObject({
      id: 't',
      account_id: '',
      category: 'cat-a',
      amount_cents: null,
      recurrence_count: 3,
      is_invoice_payment: 1,
      description: null,
    });
  });

  it.each([
    [{}, true, 0],
    [{ is_active: false, counts_as_patrimony: 'yes' }, false, 1],
    [{ is_active: 0, counts_as_patrimony: true }, true, 1],
    [{ is_active: null, counts_as_patrimony: 0 }, true, 0],
    [{ counts_as_patrimony: '' }, true, 0],
    [{ counts_as_patrimony: 2 }, true, 1],
  ])('an account %j is active %s, patrimony %i', (fields, active, patrimony) => {
    const { cmd, args } = applyCommandOf('accounts', { id: 'a', ...fields })!;
    expect(cmd).toBe('upsert_account');
    expect(args.payload).toMatchObject({
      id: 'a',
      name: '',
      type: 'checking',
      is_active: active,
      counts_as_patrimony: patrimony,
    });
  });

  it('payments, cards and the rest go to their own commands', () => {
    expect(applyCommandOf('invoice_payments', { id: 'p', invoice_id: 'i', is_paid: true, amount_cents: 5 })).toEqual({
      cmd: 'upsert_invoice_payment',
      args: {
        payload: {
          id: 'p',
          invoice_id: 'i',
          account_id: '',
          amount_cents: 5,
          payment_date: null,
          is_paid: 1,
          transaction_id: null,
          updated_at: null,
          created_at: null,
        },
      },
    });
    const card = { id: 'c', name: 'Visa', _localId: 'c' };
    expect(applyCommandOf('cards', card)).toEqual({ cmd: 'apply_synced_card', args: { input: card } });
    expect(applyCommandOf('card_invoices', card)?.cmd).toBe('apply_synced_card_invoice');
    expect(applyCommandOf('card_transactions', card)?.cmd).toBe('apply_synced_card_transaction');
    expect(applyCommandOf('categories', card)?.cmd).toBe('apply_synced_category');
    expect(applyCommandOf('loans', card)).toBeNull();
    expect(removeCommandOf('invoice_payments', 'p')).toEqual({ cmd: 'delete_invoice_payment', args: { id: 'p' } });
    expect(removeCommandOf('cards', 'c')).toEqual({
      cmd: 'apply_synced_delete',
      args: { collection: 'cards', id: 'c' },
    });
  });
});
