import { describe, expect, it } from 'vitest';
import type { NamedCategory, StatementLine, WorkingRow } from './importRules';
import {
  amountSign,
  applyForm,
  bankFooter,
  bankImportPlan,
  bankRows,
  cardFooter,
  cardImportRows,
  cardReaderFor,
  cardRowsFromOfx,
  cardRowsFromSheet,
  creditNote,
  formError,
  isCreditLike,
  isIncoming,
  isPaymentLike,
  lastInstallmentMonth,
  linesOf,
  markRecorded,
  cardCheckRows,
  statementSizeError,
  markImported,
  prefill,
  shortMonth,
  statementParts,
  tableOrder,
} from './importRules';

const line = (over: Partial<StatementLine>): StatementLine => ({
  fitid: 'f1',
  date: '2026-12-10',
  amount: -10,
  memo: 'MERCADO',
  trntype: 'DEBIT',
  status: null,
  ...over,
});

const bank = (over: Partial<StatementLine>, patch: Partial<WorkingRow> = {}): WorkingRow => ({
  ...bankRows([line(over)], '2026-12-17')[0],
  ...patch,
});

const cats: NamedCategory[] = [
  { id: 'c-food', name: 'Alimentação', type: 'expense' },
  { id: 'c-pay', name: 'Pagamento de fatura', type: 'income' },
];

// Money in or out follows the amount's sign: banks write CREDIT on negative
// lines too (a money-market file ended R$ 1.990,84 off when CREDIT won).
describe('incoming rows', () => {
  it.each([
    ['CREDIT', -5, false],
    ['credit', -1990.84, false],
    ['DEBIT', 5, true],
    ['OTHER', 0, true],
    ['DEBIT', 0, false],
    ['XFER', -0.01, false],
    ['', 3, true],
  ])('%s with %d is incoming: %s', (trntype, amount, want) => {
    expect(isIncoming({ trntype, amount })).toBe(want);
  });

  it('takes a card row by its credit flag, its amount being a size', () => {
    expect(isIncoming({ trntype: 'DEBIT', amount: 10, is_credit: false })).toBe(false);
    expect(isIncoming({ trntype: 'DEBIT', amount: 10, is_credit: true })).toBe(true);
  });
});

describe('bank working rows', () => {
  it('types by the amount sign and dates the status by the UTC today', () => {
    const rows = bankRows(
      [
        line({ fitid: 'a', trntype: 'CREDIT', amount: -1 }),
        line({ fitid: 'b', trntype: 'OTHER', amount: 0 }),
        line({ fitid: 'c', trntype: 'DEBIT', amount: 2 }),
        line({ fitid: 'd', date: '2026-12-18' }),
        line({ fitid: 'e', date: '2026-12-18', status: 'pending' }),
        line({ fitid: 'f', date: '2026-12-17' }),
      ],
      '2026-12-17',
    );
    expect(rows.map((r) => [r.type_, r.status])).toEqual([
      ['expense', 'confirmed'],
      ['income', 'confirmed'],
      ['income', 'confirmed'],
      ['expense', 'scheduled'],
      ['expense', 'pending'],
      ['expense', 'confirmed'],
    ]);
    expect(rows[0]).toMatchObject({ description: 'MERCADO', selected: true, conciliated: false, account_id: '', recurrence: { type: 'single' } });
  });

  it('keeps a line the reader could not read whole, unselected, and never imports it', () => {
    const rows = bankRows(
      [
        line({ fitid: 'ok', amount: -100 }),
        line({ fitid: 'saldo', amount: 0, memo: 'SALDO DIA', problem: 'Valor invalido: "."' }),
        line({ fitid: 'data', date: '20240230', problem: 'Data invalida: 20240230' }),
      ],
      '2026-12-17',
    );
    expect(rows.map((r) => [r.fitid, r.selected, r.problem])).toEqual([
      ['ok', true, null],
      ['saldo', false, 'Valor invalido: "."'],
      ['data', false, 'Data invalida: 20240230'],
    ]);
    // Even when something marks it selected, the import leaves it out.
    const forced = rows.map((r) => ({ ...r, selected: true }));
    expect(bankImportPlan(forced, 'acc').singles.map((r) => r.fitid)).toEqual(['ok']);
    const card = cardRowsFromOfx([line({ fitid: 'x', problem: 'Valor invalido: "abc"' }), line({ fitid: 'y' })], '2026-12');
    expect(card.map((r) => r.selected)).toEqual([false, true]);
    expect(cardImportRows(card.map((r) => ({ ...r, selected: true })), '2026-12', cats).map((r) => r.fitid)).toEqual(['y']);
  });

  it('tells the statements of a file apart, in file order', () => {
    const lines = [
      line({ fitid: '1', acctid: '1111-1' }),
      line({ fitid: '2', acctid: '2222-2' }),
      line({ fitid: '3', acctid: '1111-1' }),
      line({ fitid: '4', acctid: '4444********9999' }),
    ];
    expect(statementParts(lines)).toEqual([
      { acctid: '1111-1', lines: 2 },
      { acctid: '2222-2', lines: 1 },
      { acctid: '4444********9999', lines: 1 },
    ]);
    expect(linesOf(lines, '1111-1').map((l) => l.fitid)).toEqual(['1', '3']);
    // Workbooks and PDFs name no account: one statement.
    expect(statementParts([line({}), line({ fitid: 'f2' })])).toEqual([{ acctid: '', lines: 2 }]);
  });

  it('lists conciliated rows first, otherwise in statement order', () => {
    const rows = ['a', 'b', 'c', 'd'].map((fitid, i) => bank({ fitid }, { conciliated: i % 2 === 1 }));
    expect(tableOrder(rows).map((r) => r.fitid)).toEqual(['b', 'd', 'a', 'c']);
  });
});

describe('card credit rules', () => {
  const row = (description: string, patch: Partial<WorkingRow> = {}) =>
    ({ ...cardRowsFromOfx([line({ memo: description })], '2026-12')[0], ...patch }) as WorkingRow;

  it.each([
    ['PADARIA', {}, false, false],
    ['ESTORNO LOJA', {}, true, false],
    ['Desconto especial', {}, true, false],
    ['PAGAMENTO FATURA', {}, true, true],
    ['ADIANTAMENTO', {}, true, true],
    ['PADARIA', { is_credit: true }, true, false],
    ['PADARIA', { type_: 'income' as const }, true, false],
    ['CREDITO', { category_id: 'c-pay' }, true, true],
    ['CREDITO', { category_id: 'pagamento-antigo' }, true, true],
  ])('%s %j: credit-like %s, payment-like %s', (description, patch, credit, payment) => {
    const r = row(description, patch);
    expect(isCreditLike(r, cats)).toBe(credit);
    expect(isPaymentLike(r, cats)).toBe(payment);
  });

  it('reads OFX card rows as absolute amounts, credits deselected', () => {
    const rows = cardRowsFromOfx(
      [line({ fitid: 'p', amount: -120.5, memo: 'LOJA' }), line({ fitid: 'c', amount: 30, memo: 'ESTORNO' }), line({ fitid: 'z', amount: -5, memo: 'PAGAMENTO' })],
      '2027-01',
    );
    expect(rows.map((r) => [r.amount, r.type_, r.is_credit, r.selected, r.installment_total, r.target_invoice_month])).toEqual([
      [120.5, 'expense', false, true, 1, '2027-01'],
      [30, 'income', true, false, 1, '2027-01'],
      [5, 'income', true, false, 1, '2027-01'],
    ]);
  });

  it('gives sheet rows ids from their content, equal lines kept apart', () => {
    const l = { date: '2026-12-01', description: 'CAFE', amount_cents: 900, is_credit: false, installment_current: 1, installment_total: 1 };
    const first = cardRowsFromSheet([l, l, { ...l, description: 'LOJA', installment_current: 3, installment_total: 10 }], '2026-12');
    const later = cardRowsFromSheet([{ ...l, description: 'OUTRA' }, l, l], '2026-12');
    expect(new Set(first.map((r) => r.fitid)).size).toBe(3);
    expect(later.slice(1).map((r) => r.fitid)).toEqual(first.slice(0, 2).map((r) => r.fitid));
    expect(first[2]).toMatchObject({ amount: 9, installment_current: 3, installment_total: 10, trntype: 'DEBIT', memo: 'LOJA' });
  });

  it('chooses the reader by the extension', () => {
    expect(['a.OFX', 'b.qfx', 'c.xls', 'd.XLSX', 'extrato.CSV', 'semponto'].map(cardReaderFor)).toEqual(['ofx', 'ofx', 'sheet', 'sheet', null, null]);
  });

  it('notes the credits in the singular and the plural', () => {
    const rows = cardRowsFromOfx([line({ fitid: 'a', amount: -1 }), line({ fitid: 'b', amount: 2 })], '2026-12');
    expect(creditNote(rows, [])).toBe('2 lançamentos importados · 1 crédito/pagamento ignorados (pré-desmarcados)');
    expect(creditNote([...rows, { ...rows[1], fitid: 'c' }], [])).toBe('3 lançamentos importados · 2 créditos/pagamentos ignorados (pré-desmarcados)');
    expect(creditNote([rows[0]], [])).toBeNull();
  });
});

describe('target months', () => {
  it.each([
    ['2026-12', 3, 10, 'jul/27'],
    ['2026-11', 1, 2, 'dez/26'],
    ['2026-12', 1, 2, 'jan/27'],
    ['2026-12', 10, 10, 'dez/26'],
  ])('a row in %s with installment %d of %d ends in %s', (month, current, total, want) => {
    const r = { ...cardRowsFromOfx([line({})], month)[0], installment_current: current, installment_total: total };
    expect(shortMonth(lastInstallmentMonth(r, '2026-01') as string)).toBe(want);
  });

  it('has no end month for a single installment and falls back to the global month', () => {
    const r = { ...cardRowsFromOfx([line({})], '2026-12')[0], target_invoice_month: '', installment_current: 1, installment_total: 3 };
    expect(lastInstallmentMonth(r, '2027-11')).toBe('2028-01');
    expect(lastInstallmentMonth({ ...r, installment_total: 1 }, '2027-11')).toBeNull();
    expect(['2027-01', '2026-05', '2030-12'].map(shortMonth)).toEqual(['jan/27', 'mai/26', 'dez/30']);
  });
});

describe('signs and footers', () => {
  it('signs bank and card amounts', () => {
    const income = bank({ trntype: 'CREDIT', amount: 5 });
    const expense = bank({});
    const transfer = bank({}, { type_: 'transfer' });
    expect([income, expense, transfer, { ...expense, is_credit: true }, { ...expense, is_credit: true, selected: false }].map((r) => amountSign(r, 'bank'))).toEqual([
      '+',
      '\u2212',
      '\u2212',
      '+',
      '\u2212',
    ]);
    const [purchase, credit] = cardRowsFromOfx([line({ amount: -5 }), line({ amount: 5 })], '2026-12');
    expect([purchase, credit].map((r) => amountSign(r, 'card'))).toEqual(['', '\u2212']);
  });

  it('adds the selected rows into Entrada and Saída; a transfer with a partner counts in neither', () => {
    const rows = [
      bank({ fitid: 'i', trntype: 'CREDIT', amount: 1000 }),
      bank({ fitid: 'i2', trntype: 'CREDIT', amount: 50 }, { selected: false }),
      bank({ fitid: 'e', amount: -200.1 }),
      bank({ fitid: 't', amount: -300 }, { type_: 'transfer' }),
      bank({ fitid: 'tp', amount: -400 }, { type_: 'transfer', transfer_destination_account_id: 'b' }),
    ];
    expect(bankFooter(rows)).toEqual({ selected: 4, income: 1000, outgoing: 500.1 });
  });

  it('adds card credits and purchases and counts installments and invoices', () => {
    const rows = cardRowsFromOfx(
      [line({ fitid: 'a', amount: -100 }), line({ fitid: 'b', amount: -50 }), line({ fitid: 'c', amount: 20 }), line({ fitid: 'd', amount: 7 })],
      '2026-12',
    );
    rows[1] = { ...rows[1], installment_total: 10, installment_current: 3, target_invoice_month: '2027-01' };
    rows[2] = { ...rows[2], selected: true };
    expect(cardFooter(rows, '2026-12', [])).toEqual({
      rows: 4,
      selected: 3,
      credits: 20,
      creditRows: 2,
      purchases: 150,
      installmentRows: 1,
      invoices: 2,
    });
  });
});

describe('row dialog', () => {
  it('prefills from the row, the import account standing in for an empty one', () => {
    const r = bank({ amount: -1234.5, trntype: 'DEBIT' }, { status: 'pending', category_id: 'c-food' });
    expect(prefill(r, 'acc-a')).toMatchObject({
      type: 'expense',
      amount: '1234,50',
      status: 'pending',
      categoryId: 'c-food',
      accountField: 'acc-a',
      secondField: '',
      transferKind: 'simple',
    });
  });

  it('keeps an incoming transfer pair the way round it was saved', () => {
    const r = bank({ trntype: 'CREDIT', amount: 500 });
    const f = { ...prefill(r, 'acc-a'), type: 'transfer' as const, transferKind: 'between' as const, secondField: 'acc-b' };
    const saved = applyForm(r, f, 500, 'bank', []);
    expect(saved).toMatchObject({ type_: 'transfer', account_id: 'acc-b', transfer_destination_account_id: 'acc-a', selected: true });
    expect(prefill(saved, 'acc-a')).toMatchObject({ accountField: 'acc-a', secondField: 'acc-b', transferKind: 'between' });
    expect(bankImportPlan([saved], 'acc-a').singles[0]).toMatchObject({ account_id: 'acc-b', transfer_destination_account_id: 'acc-a', type: 'transfer' });
  });

  it('sends an outgoing transfer to the second account and drops the candidate of a simple one', () => {
    const r = bank({ amount: -80 });
    const between = { ...prefill(r, 'acc-a'), type: 'transfer' as const, transferKind: 'between' as const, secondField: 'acc-c', reconcile: true, candidateId: 'tx-9' };
    expect(applyForm(r, between, 80, 'bank', [])).toMatchObject({ account_id: 'acc-a', transfer_destination_account_id: 'acc-c', transfer_reconcile_transaction_id: 'tx-9' });
    const simple = { ...between, transferKind: 'simple' as const };
    expect(applyForm(r, simple, 80, 'bank', [])).toMatchObject({ transfer_destination_account_id: null, transfer_reconcile_transaction_id: null });
  });

  it('keeps the direction of a line whose type names none when its value is edited', () => {
    const r = bank({ trntype: 'XFER', amount: -80 });
    expect(isIncoming(r)).toBe(false);
    const f = { ...prefill(r, 'acc-a'), amount: '95,00', type: 'transfer' as const, transferKind: 'between' as const, secondField: 'acc-c' };
    const saved = applyForm(r, f, 95, 'bank', []);
    expect(isIncoming(saved)).toBe(false);
    expect(saved).toMatchObject({ amount: -95, account_id: 'acc-a', transfer_destination_account_id: 'acc-c' });
    expect(prefill(saved, 'acc-a')).toMatchObject({ amount: '95,00', accountField: 'acc-a', secondField: 'acc-c' });
    expect(bankImportPlan([saved], 'acc-a').singles[0]).toMatchObject({ amount: 95, account_id: 'acc-a' });
  });

  it('refuses with the texts in their order', () => {
    const r = bank({ trntype: 'CREDIT', amount: 10 });
    const f = prefill(r, 'acc-a');
    expect(formError({ ...f, description: '  ' }, r, 'bank', 10, [])).toBe('Descrição obrigatória');
    expect(formError(f, r, 'bank', 0, [])).toBe('Valor inválido');
    expect(formError(f, r, 'bank', null, [])).toBe('Valor inválido');
    expect(formError({ ...f, accountField: '' }, r, 'bank', 10, [])).toBe('Conta obrigatória');
    const t = { ...f, type: 'transfer' as const, transferKind: 'between' as const, secondField: '' };
    expect(formError(t, r, 'bank', 10, [])).toBe('Selecione a conta de origem');
    expect(formError(t, bank({ amount: -10 }), 'bank', 10, [])).toBe('Selecione a conta de destino');
    const pay = cardRowsFromOfx([line({ memo: 'PAGAMENTO FATURA', amount: 300 })], '2026-12')[0];
    expect(formError({ ...prefill(pay, ''), type: 'income' }, pay, 'card', 300, [])).toBe('Pagamento/adiantamento precisa de uma conta de origem');
    expect(formError({ ...prefill(pay, ''), type: 'income', accountField: 'acc-a' }, pay, 'card', 300, [])).toBeNull();
  });

  it('saves card rows with the account only for payments and the credit rule applied', () => {
    const [purchase] = cardRowsFromOfx([line({ memo: 'LOJA', amount: -10 })], '2026-12');
    const f = { ...prefill(purchase, ''), accountField: 'acc-a', description: 'Estorno LOJA' };
    expect(applyForm(purchase, f, 10, 'card', [])).toMatchObject({ account_id: '', type_: 'income', is_credit: true });
    const g = { ...prefill(purchase, ''), type: 'income' as const, accountField: 'acc-a', description: 'Pagamento' };
    expect(applyForm(purchase, g, 10, 'card', [])).toMatchObject({ account_id: 'acc-a', is_credit: true });
  });
});

describe('import calls', () => {
  it('sends single rows together and each recurring row as its series', () => {
    const rows = [
      bank({ fitid: 'a', amount: -10 }, { category_id: 'c-food' }),
      bank({ fitid: 'b', amount: -99.9 }, { recurrence: { type: 'fixed', frequency: 'monthly' }, status: null }),
      bank({ fitid: 'c', amount: -5 }, { selected: false }),
    ];
    const plan = bankImportPlan(rows, 'acc-a');
    expect(plan.singles).toEqual([
      {
        account_id: 'acc-a',
        category_id: 'c-food',
        type: 'expense',
        amount: 10,
        date: '2026-12-10',
        description: 'MERCADO',
        fitid: 'a',
        status: 'confirmed',
        transfer_destination_account_id: null,
        reconcile_transaction_id: null,
      },
    ]);
    expect(plan.series.map((s) => s.fitid)).toEqual(['b']);
    expect(plan.series.map((s) => s.input)).toEqual([
      {
        account_id: 'acc-a',
        category_id: null,
        type: 'expense',
        amount: 99.9,
        date: '2026-12-10',
        description: 'MERCADO',
        recurrence_type: 'fixed',
        recurrence_frequency: 'monthly',
        recurrence_interval: null,
        recurrence_count: null,
        recurrence_adjust_weekend: false,
        transfer_destination_account_id: null,
        status: 'confirmed',
      },
    ]);
  });

  it('marks the rows an interrupted import already wrote, so a retry leaves them out', () => {
    const rows = ['a', 'b', 'c'].map((fitid) => bank({ fitid }));
    const after = markImported(rows, ['a', 'c']);
    expect(after.map((r) => [r.fitid, r.selected, r.conciliated])).toEqual([
      ['a', false, true],
      ['b', true, false],
      ['c', false, true],
    ]);
    expect(bankImportPlan(after, 'acc-a').singles.map((r) => r.fitid)).toEqual(['b']);
  });

  it('writes card rows with signed cents and stops on a payment without account', () => {
    const rows = cardRowsFromOfx(
      [line({ fitid: 'p', memo: 'LOJA', amount: -10.005 }), line({ fitid: 'e', memo: 'ESTORNO', amount: 4.5 }), line({ fitid: '', memo: 'PAGAMENTO', amount: 100 })],
      '2026-12',
    );
    rows[0] = { ...rows[0], installment_current: 3, installment_total: 10, target_invoice_month: '2027-01' };
    rows[1] = { ...rows[1], selected: true };
    expect(cardImportRows(rows, '2026-12', [])).toEqual([
      {
        description: 'LOJA',
        category: 'Outros',
        amount_cents: 1001,
        date: '2026-12-10',
        fitid: 'p',
        installment_current: 3,
        installment_total: 10,
        target_invoice_month: '2027-01',
        account_id: null,
      },
      {
        description: 'ESTORNO',
        category: 'Outros',
        amount_cents: -450,
        date: '2026-12-10',
        fitid: 'e',
        installment_current: 1,
        installment_total: 1,
        target_invoice_month: '2026-12',
        account_id: null,
      },
    ]);
    rows[2] = { ...rows[2], selected: true };
    expect(() => cardImportRows(rows, '2026-12', [])).toThrow('Pagamento/adiantamento de fatura precisa de uma conta de origem.');
    rows[2] = { ...rows[2], account_id: 'acc-a' };
    expect(cardImportRows(rows, '2026-12', [])[2]).toMatchObject({ amount_cents: -10000, fitid: null, account_id: 'acc-a' });
  });
});

describe('statement size', () => {
  it.each([
    [0, 'Nenhum lançamento encontrado neste arquivo'],
    [1, null],
    [20000, null],
    [20001, 'Este extrato tem 20.001 lançamentos, mais do que os 20.000 que uma importação aceita. Exporte do banco um período menor e importe-o em partes.'],
    [118067, 'Este extrato tem 118.067 lançamentos, mais do que os 20.000 que uma importação aceita. Exporte do banco um período menor e importe-o em partes.'],
  ])('%d lines: %s', (n, want) => {
    expect(statementSizeError(n)).toBe(want);
  });
});

describe('duplicate answers', () => {
  it('marks recorded rows by position, deselects them and gives a row marked before its selection back', () => {
    const rows = [bank({ fitid: 'a' }), bank({ fitid: 'b' }, { conciliated: true, selected: false }), bank({ fitid: 'c' }, { selected: false })];
    const sent = [rows[0], rows[1], rows[2]];
    const next = markRecorded(rows, sent, [{ is_duplicate: true }, { is_duplicate: false }, { is_duplicate: false }]);
    expect(next.map((r) => [r.fitid, r.conciliated, r.selected])).toEqual([
      ['a', true, false],
      ['b', false, true],
      ['c', false, false],
    ]);
    // A short answer leaves the rows it does not cover alone.
    expect(markRecorded(rows, sent, [{ is_duplicate: true }])[1]).toBe(rows[1]);
  });

  it('asks the card about every readable row, credits as negative cents', () => {
    const rows = cardRowsFromOfx(
      [line({ fitid: 'p', amount: -25.9, memo: 'PADARIA' }), line({ fitid: 'e', amount: 30, memo: 'ESTORNO' }), line({ fitid: 'x', problem: 'Valor ausente' })],
      '2026-12',
      cats,
    );
    expect(cardCheckRows(rows, '2026-12', cats).map((c) => [c.row.fitid, c.line.amount_cents, c.line.target_invoice_month, c.line.account_id])).toEqual([
      ['p', 2590, '2026-12', null],
      ['e', -3000, '2026-12', null],
    ]);
  });
});
