import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { addMonths, currentMonth, invoiceMonthFor } from '../lib/cards';
import { localToday } from '../lib/format';
import { installServices, selectServices } from '../services';
import { createRecordingCloudCopy, installCloudCopy } from '../services/cloudCopy';
import { readSettings } from '../services/settings';
import { createFakeBridge } from '../test/fakeBridge';
import type { Handler } from '../test/fakeBridge';
import { CardsScreen } from './CardsScreen';
import { InvoicePaymentDialog } from './cards/InvoicePaymentDialog';

type Rec = Record<string, unknown>;

const CARD = {
  id: 'k1',
  name: 'Nubank',
  color: '#a855f7',
  brand: 'visa',
  last_four: '1234',
  bank_slug: null,
  closing_day: 5,
  due_day: 12,
  credit_limit_cents: 500000,
  linked_account_id: 'b1',
  credit_card_account_id: 'a1',
  current_invoice_status: 'open',
  current_invoice_total_cents: 0,
  current_invoice_id: null,
  created_at: '2026-01-01 00:00:00',
  credit_account_id: null,
};

const METRICS = {
  status: 'open',
  closing_day: 5,
  due_date: null,
  previous_invoice_total_cents: 0,
  reconciled_cents: 0,
  pending_cents: 0,
  gross_expenses_cents: 0,
  credits_cents: 0,
  invoice_total_cents: 0,
  fixed_expenses_cents: 0,
  future_installments_cents: 0,
  credit_limit_cents: 500000,
  committed_future_cents: 0,
  used_cents: 0,
  available_cents: 500000,
  invoice_used_cents: 0,
  installments_used_cents: 0,
  other_invoices_used_cents: 0,
};

const cardRow = (id: string, extra: Rec = {}) => ({
  id,
  date: `${currentMonth()}-03`,
  description: id,
  category: 'Mercado',
  amount_cents: 12000,
  status: 'pending',
  installment_current: null,
  installment_total: null,
  installment_group_id: null,
  notes: null,
  created_at: `${currentMonth()}-03T10:00:00Z`,
  ...extra,
});

function start(handlers: Record<string, Handler> = {}, invoiceStatus: (month: string) => string = () => 'open') {
  const bridge = createFakeBridge({
    get_cards: () => [CARD],
    get_all_card_invoices: () => [],
    get_or_create_invoice: ({ referenceMonth }) => ({
      id: `inv-${referenceMonth}`,
      card_id: 'k1',
      reference_month: referenceMonth,
      status: invoiceStatus(referenceMonth as string),
      total_cents: 0,
      paid_cents: 0,
      amount_paid_cents: null,
      due_date: `${referenceMonth}-12`,
    }),
    get_card_transactions: () => [],
    get_card_invoices: () => [],
    get_invoice_payments: () => [],
    get_card_invoice_metrics: () => METRICS,
    get_installment_purchases: () => [],
    get_categories_list: () => [{ name: 'Mercado', type: 'expense' }],
    get_accounts: () => [
      { id: 'b1', name: 'Itaú', type: 'checking', balance_cents: 100000 },
      { id: 'a1', name: 'Nubank', type: 'credit_card', balance_cents: 0, card_id: 'k1' },
    ],
    ...handlers,
  });
  installServices(selectServices(readSettings({}), {}, bridge));
  const cloud = installCloudCopy(createRecordingCloudCopy()) as ReturnType<typeof createRecordingCloudCopy>;
  render(<CardsScreen params={{}} navigate={() => {}} onTransactionsChanged={() => {}} />);
  return Object.assign(bridge, { cloud });
}

const viewed = () => document.querySelector('.month-stepper[data-name="period"] [data-month]')?.getAttribute('data-month');
// The invoice a purchase made today goes to, on this card closing on the 5th.
const todaysInvoice = () => invoiceMonthFor(localToday(), CARD.closing_day);

describe('cards screen', () => {
  it('a paid invoice moves the view to the next month; moving back by hand stays', async () => {
    const now = currentMonth();
    start({}, (m) => (m === now ? 'paid' : 'open'));
    await waitFor(() => expect(viewed()).toBe(addMonths(now, 1)));
    fireEvent.click(within(document.querySelector('.month-stepper[data-name="period"]') as HTMLElement).getByLabelText('Mês anterior'));
    await waitFor(() => expect(screen.getByText('Fatura paga')).toBeTruthy());
    expect(viewed()).toBe(now);
  });

  it('the new card dialog checks its fields and sends the limit in cents', async () => {
    const bridge = start({ create_card: ({ input }) => ({ ...CARD, ...(input as Rec), id: 'k2' }) });
    fireEvent.click(await screen.findByText('Novo cartão'));
    const dialog = screen.getByTestId('new-card-dialog');
    fireEvent.click(within(dialog).getByText('Criar cartao'));
    expect(within(dialog).getByRole('alert').textContent).toBe('Nome é obrigatório');
    fireEvent.change(dialog.querySelector('input[name="name"]')!, { target: { value: '  Gold  ' } });
    fireEvent.change(dialog.querySelector('input[name="limit"]')!, { target: { value: '-1' } });
    fireEvent.click(within(dialog).getByText('Criar cartao'));
    expect(within(dialog).getByRole('alert').textContent).toBe('Limite inválido');
    fireEvent.change(dialog.querySelector('input[name="limit"]')!, { target: { value: '5.000,50' } });
    fireEvent.change(dialog.querySelector('input[name="closingDay"]')!, { target: { value: '32' } });
    fireEvent.change(dialog.querySelector('input[name="dueDay"]')!, { target: { value: '0' } });
    // leaving a day field shows its clamped value, as the click on the button does
    fireEvent.blur(dialog.querySelector('input[name="closingDay"]')!);
    fireEvent.blur(dialog.querySelector('input[name="dueDay"]')!);
    fireEvent.click(within(dialog).getByText('Criar cartao'));
    await waitFor(() => expect(bridge.count('create_card')).toBe(1));
    const input = bridge.calls.find((c) => c.cmd === 'create_card')!.args.input as Rec;
    expect(input).toMatchObject({ name: 'Gold', credit_limit_cents: 500050, closing_day: 31, due_day: 1, last_four: null, linked_account_id: null });
  });

  it.each([
    ['an installment purchase', 'Parcelado', '1.200,00', { amount_cents: 120000, installment_total: 10 }],
    ['a credit', 'Crédito', '35,5', { amount_cents: -3550, category: 'Adiantamento' }],
  ])('the new entry dialog sends %s', async (_name, choice, amount, expected) => {
    const bridge = start({ create_card_transaction: ({ input }) => ({ id: 't1', ...(input as Rec) }) });
    fireEvent.click(await screen.findByText('Novo lançamento'));
    const dialog = screen.getByTestId('new-entry-dialog');
    fireEvent.click(within(dialog).getByText(choice));
    fireEvent.change(dialog.querySelector('input[name="amount"]')!, { target: { value: 'abc' } });
    fireEvent.change(dialog.querySelector('input[name="description"]')!, { target: { value: 'Notebook' } });
    fireEvent.submit(dialog.querySelector('form')!);
    expect(within(dialog).getByRole('alert').textContent).toBe('Valor inválido');
    fireEvent.change(dialog.querySelector('input[name="amount"]')!, { target: { value: amount } });
    if (choice === 'Parcelado') fireEvent.change(dialog.querySelector('input[name="installments"]')!, { target: { value: '10' } });
    fireEvent.submit(dialog.querySelector('form')!);
    await waitFor(() => expect(bridge.count('create_card_transaction')).toBe(1));
    const input = bridge.calls.find((c) => c.cmd === 'create_card_transaction')!.args.input as Rec;
    expect(input).toMatchObject({ card_id: 'k1', description: 'Notebook', status: 'pending', target_invoice_month: todaysInvoice(), ...expected });
  });

  const openEntry = async () => {
    fireEvent.click(await screen.findByText('Novo lançamento'));
    return screen.getByTestId('new-entry-dialog');
  };
  const type = (dialog: HTMLElement, name: string, value: string) =>
    fireEvent.change(dialog.querySelector(`[name="${name}"]`)!, { target: { value } });

  it('a quarterly recurring charge is sent as four pending entries in one batch', async () => {
    const bridge = start({ create_card_transactions_batch: () => null });
    const dialog = await openEntry();
    fireEvent.click(within(dialog).getByText('Recorrente'));
    type(dialog, 'amount', '39,90');
    type(dialog, 'description', 'Spotify');
    type(dialog, 'frequency', '3');
    expect(within(dialog).getByText('Nova despesa recorrente')).toBeTruthy();
    expect(within(dialog).getByTestId('recurring-preview').textContent).toContain('4×');
    fireEvent.click(within(dialog).getByText('Criar 4 lançamentos'));
    await waitFor(() => expect(bridge.count('create_card_transactions_batch')).toBe(1));
    const inputs = bridge.calls.find((c) => c.cmd === 'create_card_transactions_batch')!.args.inputs as Rec[];
    expect(inputs.map((i) => [i.amount_cents, i.status, i.recurrence_months, i.target_invoice_month])).toEqual(
      [0, 3, 6, 9].map((k) => [3990, 'pending', 3, addMonths(todaysInvoice(), k)]),
    );
    expect(bridge.count('create_card_transaction')).toBe(0);
  });

  // The credit lowers its invoice; the bank row is only its debit, never an
  // invoice payment as well (that would count the money twice).
  it('a credit linked to a new debit creates the credit, then its debit on the debit date', async () => {
    const bridge = start({
      create_card_transaction: () => ['c1'],
      list_transfer_candidates: () => [],
      link_card_credit_payment: () => ({ id: 'd1', account_id: 'b1', amount_cents: 5000 }),
    });
    const dialog = await openEntry();
    fireEvent.click(within(dialog).getByText('Crédito'));
    type(dialog, 'amount', '50');
    type(dialog, 'description', 'Adiantamento');
    fireEvent.click(dialog.querySelector('input[name="linkPayment"]')!);
    fireEvent.click(await within(dialog).findByText('Nenhum lançamento encontrado — criar novo débito'));
    type(dialog, 'debitDate', '02/01/2027');
    fireEvent.click(within(dialog).getByText('Lançar crédito'));
    await waitFor(() => expect(bridge.count('link_card_credit_payment')).toBe(1));
    const input = bridge.calls.find((c) => c.cmd === 'create_card_transaction')!.args.input as Rec;
    expect(input).toMatchObject({ amount_cents: -5000, status: 'reconciled' });
    expect(bridge.calls.find((c) => c.cmd === 'link_card_credit_payment')!.args).toEqual({
      cardTransactionId: 'c1',
      transactionId: null,
      accountId: 'b1',
      date: '2027-01-02',
    });
    expect(['create_invoice_payment', 'link_invoice_payment', 'create_transaction'].map((c) => bridge.count(c))).toEqual([0, 0, 0]);
    expect(bridge.cloud.requests).toContainEqual(expect.objectContaining({ op: 'upload', collection: 'transactions', id: 'd1' }));
  });

  it('editing a credit linked to a bank row sends the chosen row as its debit', async () => {
    const credit = cardRow('cr', { description: 'Pagamento recebido', amount_cents: -5000 });
    const bridge = start({
      get_card_transactions: ({ referenceMonth }) => (referenceMonth ? [credit] : []),
      update_card_transaction: () => null,
      list_transfer_candidates: () => [{ id: 'x9', account_name: 'Itaú', amount_cents: 5000, date: '2027-01-02', description: 'PIX cartão' }],
      link_card_credit_payment: () => ({ id: 'x9' }),
    });
    fireEvent.click(await screen.findByText('Pagamento recebido'));
    const dialog = screen.getByTestId('edit-entry-dialog');
    fireEvent.click(dialog.querySelector('input[name="linkPayment"]')!);
    await within(dialog).findByText('PIX cartão');
    fireEvent.click(within(dialog).getByText('Salvar'));
    await waitFor(() => expect(bridge.count('link_card_credit_payment')).toBe(1));
    expect(bridge.calls.find((c) => c.cmd === 'update_card_transaction')!.args.input).toMatchObject({ id: 'cr', amount_cents: -5000, status: 'reconciled' });
    expect(bridge.calls.find((c) => c.cmd === 'link_card_credit_payment')!.args).toEqual({
      cardTransactionId: 'cr',
      transactionId: 'x9',
      accountId: null,
      date: null,
    });
    expect(['update_transactions_status_batch', 'create_transaction'].map((c) => bridge.count(c))).toEqual([0, 0]);
  });

  it('a purchase after the closing day goes to the next invoice, unless the user chose one', async () => {
    start();
    const dialog = await openEntry();
    const target = () => dialog.querySelector('.month-stepper[data-name="target"] [data-month]')?.getAttribute('data-month');
    expect(target()).toBe(todaysInvoice());
    type(dialog, 'date', '18/12/2026');
    expect(target()).toBe('2027-01');
    type(dialog, 'date', '05/12/2026');
    expect(target()).toBe('2026-12');
    fireEvent.click(within(dialog.querySelector('.month-stepper[data-name="target"]') as HTMLElement).getByLabelText('Próximo mês'));
    expect(within(dialog).getByText('≠ mês da compra')).toBeTruthy();
    type(dialog, 'date', '01/03/2027');
    expect(target()).toBe('2027-01');
  });

  it('a refused reopening shows the backend text', async () => {
    const now = currentMonth();
    start(
      {
        get_or_create_invoice: ({ referenceMonth }) => ({
          id: `inv-${referenceMonth}`,
          card_id: 'k1',
          reference_month: referenceMonth,
          status: referenceMonth === now ? 'paid' : 'open',
          total_cents: 12000,
          paid_cents: referenceMonth === now ? 12000 : 0,
          amount_paid_cents: 0,
          due_date: `${referenceMonth}-12`,
        }),
        reopen_invoice: () => {
          throw 'Transição inválida: paid → open';
        },
      },
    );
    await waitFor(() => expect(viewed()).toBe(addMonths(now, 1)));
    fireEvent.click(within(document.querySelector('.month-stepper[data-name="period"]') as HTMLElement).getByLabelText('Mês anterior'));
    fireEvent.click(await within(await screen.findByTestId('invoice-summary')).findByText('Reabrir fatura'));
    await waitFor(() => expect(within(screen.getByTestId('invoice-summary')).getByRole('alert').textContent).toBe('Transição inválida: paid → open'));
    expect(within(screen.getByTestId('invoice-summary')).getByText('Fatura paga')).toBeTruthy();
  });

  it('after paying in full and after closing, every panel shows that invoice in its new state', async () => {
    const now = currentMonth();
    let state: 'open' | 'closed' | 'paid' = 'open';
    const invoiceOf = (m: string) => ({
      id: `inv-${m}`,
      card_id: 'k1',
      reference_month: m,
      status: m === now ? state : 'open',
      total_cents: m === now ? 30000 : 0,
      paid_cents: m === now && state === 'paid' ? 30000 : 0,
      amount_paid_cents: 0,
      due_date: `${m}-12`,
    });
    const bridge = start({
      get_or_create_invoice: ({ referenceMonth }) => invoiceOf(referenceMonth as string),
      get_card_invoice_metrics: ({ referenceMonth }) => ({ ...METRICS, status: invoiceOf(referenceMonth as string).status, invoice_total_cents: 30000 }),
      close_invoice: () => {
        state = 'closed';
        return invoiceOf(now);
      },
      create_invoice_payment: () => {
        state = 'paid';
        return { success: true };
      },
    });
    const rail = async () => (await screen.findByTestId('metrics')).textContent;
    await waitFor(async () => expect(await rail()).toContain('Aberta'));
    fireEvent.click(within(screen.getByTestId('invoice-summary')).getByText('Fechar fatura'));
    await waitFor(async () => expect(await rail()).toContain('Fechada'));
    expect(within(screen.getByTestId('invoice-summary')).getByText('Fatura fechada')).toBeTruthy();
    expect(within(screen.getByTestId('metrics')).getByText('Lancar pagamento')).toBeTruthy();

    fireEvent.click(within(screen.getByTestId('invoice-summary')).getByText('Pagar fatura'));
    const dialog = screen.getByTestId('invoice-payment-dialog');
    await waitFor(() => expect(dialog.querySelector('option[value="b1"]')).toBeTruthy());
    fireEvent.click(within(dialog).getByTestId('submit-payment'));
    await waitFor(() => expect(bridge.count('create_invoice_payment')).toBe(1));
    await waitFor(() => expect(screen.queryByTestId('invoice-payment-dialog')).toBeNull(), { timeout: 3000 });
    await waitFor(async () => expect(await rail()).toContain('Paga'));
    expect(viewed()).toBe(now);
    expect(within(screen.getByTestId('invoice-summary')).getByText('Fatura paga')).toBeTruthy();
    expect(screen.getByTestId('due-badge').textContent).toBe('Quitada');
  });

  it('anticipating from the third of ten installments sends the later ones to the viewed month', async () => {
    const row = cardRow('t3', { description: 'Notebook 3/10', installment_current: 3, installment_total: 10, installment_group_id: 'g' });
    const bridge = start({ get_card_transactions: ({ referenceMonth }) => (referenceMonth ? [row] : []), update_card_transaction: () => null });
    fireEvent.click(await screen.findByText('Notebook 3/10'));
    const dialog = screen.getByTestId('edit-entry-dialog');
    expect((dialog.querySelector('input[name="description"]') as HTMLInputElement).value).toBe('Notebook');
    expect(within(dialog).getByTestId('edit-head').textContent).toContain('Parcela 3/10');
    fireEvent.click(within(dialog).getByText('Antecipar parcelas futuras nesta fatura'));
    expect(within(dialog).getByTestId('anticipate').textContent).toContain('Total previsto: R$\u00a0960,00.');
    fireEvent.click(within(dialog).getByText('Salvar'));
    await waitFor(() => expect(bridge.count('update_card_transaction')).toBe(1));
    expect(bridge.calls.find((c) => c.cmd === 'update_card_transaction')!.args.input).toMatchObject({
      id: 't3',
      description: 'Notebook',
      amount_cents: 12000,
      scope: 'future',
      anticipate_installments: true,
      target_invoice_month: currentMonth(),
    });
  });

  it('editing checks the description and amount', async () => {
    start({ get_card_transactions: ({ referenceMonth }) => (referenceMonth ? [cardRow('Padaria')] : []) });
    fireEvent.click(await screen.findByText('Padaria'));
    const dialog = screen.getByTestId('edit-entry-dialog');
    type(dialog, 'description', ' ');
    fireEvent.click(within(dialog).getByText('Salvar'));
    expect(within(dialog).getByRole('alert').textContent).toBe('Descrição obrigatória');
    type(dialog, 'description', 'Padaria');
    type(dialog, 'amount', 'abc');
    fireEvent.click(within(dialog).getByText('Salvar'));
    expect(within(dialog).getByRole('alert').textContent).toBe('Valor inválido');
  });

  it('bulk actions: reconcile every selected row, then delete a whole series and drop it from the cloud copy', async () => {
    const rows = [
      cardRow('a', { status: 'reconciled' }),
      cardRow('b'),
      cardRow('c', { description: 'TV 2/3', installment_current: 2, installment_total: 3, installment_group_id: 'g' }),
    ];
    const series = [1, 2, 3].map((k) => cardRow(`g${k}`, { installment_current: k, installment_total: 3, installment_group_id: 'g' }));
    const bridge = start({
      get_card_transactions: ({ referenceMonth }) => (referenceMonth ? rows : []),
      get_all_card_transactions: () => [...series, rows[2]],
      update_card_transaction_status: () => null,
      delete_card_transaction_scope: () => null,
    });
    await screen.findByText('TV 2/3');
    fireEvent.click(screen.getAllByLabelText('Selecionar lançamento')[0]);
    fireEvent.click(screen.getAllByLabelText('Selecionar lançamento')[0]);
    expect(screen.getByTestId('bulk-actions').textContent).toContain('2 selecionados');
    fireEvent.click(within(screen.getByTestId('bulk-actions')).getByText('Conciliar'));
    await waitFor(() => expect(bridge.count('update_card_transaction_status')).toBe(2));
    expect(bridge.calls.filter((c) => c.cmd === 'update_card_transaction_status').every((c) => c.args.status === 'reconciled')).toBe(true);
    await waitFor(() => expect(screen.queryByTestId('bulk-actions')).toBeNull());

    fireEvent.click(screen.getByLabelText('Selecionar todas'));
    const bar = screen.getByTestId('bulk-actions');
    fireEvent.click(within(bar).getByText('Toda a série'));
    fireEvent.click(within(bar).getByText('Excluir 3'));
    await waitFor(() => expect(bridge.count('delete_card_transaction_scope')).toBe(3));
    expect(bridge.calls.filter((c) => c.cmd === 'delete_card_transaction_scope').map((c) => [c.args.id, c.args.scope])).toEqual(
      expect.arrayContaining([
        ['a', 'single'],
        ['b', 'single'],
        ['c', 'all'],
      ]),
    );
    const removed = bridge.cloud.requests.filter((r) => r.op === 'remove').map((r) => r.id);
    expect(removed).toEqual(expect.arrayContaining(['a', 'b', 'g1', 'g2', 'g3', 'c']));
  });

  it('the payment dialog of a paid invoice never enables its button', async () => {
    start();
    const invoice = {
      id: 'i', card_id: 'k1', reference_month: '2027-01', status: 'paid', total_cents: 1000, paid_cents: 1000,
      amount_paid_cents: 1000, due_date: '2027-01-12', closed_at: null, paid_at: null, created_at: '2027-01-01 00:00:00',
      card_name: 'Nubank', card_color: '#a855f7', advance_payment_cents: null,
    };
    render(<InvoicePaymentDialog card={CARD} invoice={invoice} onClose={() => {}} onPaid={() => {}} />);
    const button = (await screen.findByTestId('submit-payment')) as HTMLButtonElement;
    await waitFor(() => expect(screen.getByTestId('invoice-payment-dialog').querySelector('option[value="b1"]')).toBeTruthy());
    expect(button.disabled).toBe(true);
  });
  it('an invoice of 5,000 purchases draws a screenful; selecting all still takes every one', async () => {
    const month = currentMonth();
    const many = Array.from({ length: 5000 }, (_, i) =>
      cardRow(`p${String(i).padStart(4, '0')}`, { date: `${month}-${String(1 + (i % 28)).padStart(2, '0')}`, amount_cents: 100 + i }),
    );
    start({ get_card_transactions: ({ referenceMonth }) => (referenceMonth === month ? many : []) });
    await waitFor(() => expect(viewed()).toBe(month));
    await waitFor(() => expect(screen.getByText(`5000 de 5000 lançamentos`)).toBeTruthy());
    const drawn = document.querySelectorAll('.purchase-row[data-row]').length;
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(100);
    fireEvent.click(screen.getByLabelText('Selecionar todas'));
    expect(screen.getByTestId('bulk-actions').textContent).toContain('Excluir 5000');
  });
});
