import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { addMonths, currentMonth } from '../lib/cards';
import { installServices, selectServices } from '../services';
import { createRecordingCloudCopy, installCloudCopy } from '../services/cloudCopy';
import { readSettings } from '../services/settings';
import { createFakeBridge } from '../test/fakeBridge';
import type { Handler } from '../test/fakeBridge';
import { CardsScreen } from './CardsScreen';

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
};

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
    get_card_invoice_metrics: () => ({ used_cents: 0, credit_limit_cents: 500000, available_cents: 500000 }),
    get_installment_purchases: () => [],
    get_categories_list: () => [{ name: 'Mercado', type: 'expense' }],
    get_accounts: () => [
      { id: 'b1', name: 'Itaú', type: 'checking', balance_cents: 100000 },
      { id: 'a1', name: 'Nubank', type: 'credit_card', balance_cents: 0, card_id: 'k1' },
    ],
    ...handlers,
  });
  installServices(selectServices(readSettings({}), {}, bridge));
  installCloudCopy(createRecordingCloudCopy());
  render(<CardsScreen params={{}} navigate={() => {}} onTransactionsChanged={() => {}} />);
  return bridge;
}

const viewed = () => document.querySelector('.month-stepper[data-name="period"] [data-month]')?.getAttribute('data-month');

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
    expect(input).toMatchObject({ card_id: 'k1', description: 'Notebook', status: 'pending', target_invoice_month: currentMonth(), ...expected });
  });
});
