import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { NEW_TRANSACTION_EVENT } from '../lib/events';
import type { TxRow } from '../lib/ledger';
import { installServices, selectServices } from '../services';
import { createRecordingCloudCopy, installCloudCopy } from '../services/cloudCopy';
import { readSettings } from '../services/settings';
import { createFakeBridge } from '../test/fakeBridge';
import type { Handler } from '../test/fakeBridge';
import { TransactionsScreen } from './TransactionsScreen';

type Rec = Record<string, unknown>;

const ACCOUNTS = [
  { id: 'a', name: 'Itaú', balance: 1000, account_type: 'checking', parent_account_id: null, counts_as_patrimony: false },
  { id: 'b', name: 'Nubank', balance: 10, account_type: 'checking', parent_account_id: null, counts_as_patrimony: false },
];

const row = (p: Partial<TxRow>): TxRow => ({
  id: 'r1',
  date: '2026-03-05',
  description: 'Aluguel',
  amount: 1000,
  type: 'expense',
  status: 'confirmed',
  account_id: 'a',
  account_name: 'Itaú',
  category_id: 'cat-other',
  category_name: 'Outros',
  ...p,
});

function start(items: TxRow[], handlers: Record<string, Handler> = {}) {
  const bridge = createFakeBridge({
    get_categories_list: () => [],
    get_accounts_with_timeline: () => ACCOUNTS,
    get_transactions_filtered: () => ({ items, total: items.length, total_pages: 1, page: 1, opening_balance: 0 }),
    get_linked_transactions: ({ id }) => [{ id }],
    ...handlers,
  });
  installServices(selectServices(readSettings({}), {}, bridge));
  const cloud = installCloudCopy(createRecordingCloudCopy()) as ReturnType<typeof createRecordingCloudCopy>;
  let badge = 0;
  render(<TransactionsScreen params={{}} navigate={() => {}} onTransactionsChanged={() => void (badge += 1)} />);
  return { bridge, cloud, badge: () => badge };
}

const input = (scope: HTMLElement, name: string) => scope.querySelector(`[name="${name}"]`) as HTMLInputElement;

describe('transactions screen', () => {
  it('a search typed key by key shows only the last answer', async () => {
    const pending: Record<string, (v: unknown) => void> = {};
    const { bridge } = start([], {
      get_transactions_filtered: (args) =>
        args.search === null
          ? { items: [], total: 0, total_pages: 1, opening_balance: 0 }
          : new Promise((resolve) => (pending[String(args.search)] = resolve)),
    });
    await waitFor(() => expect(bridge.count('get_transactions_filtered')).toBe(1));
    const search = screen.getByPlaceholderText('Buscar transação…');
    fireEvent.change(search, { target: { value: 'a' } });
    fireEvent.change(search, { target: { value: 'al' } });
    await waitFor(() => expect(Object.keys(pending)).toEqual(['a', 'al']));
    const page = (d: string) => ({ items: [row({ id: d, description: d })], total: 1, total_pages: 1, opening_balance: 0 });
    await act(async () => pending.al(page('novo')));
    await act(async () => pending.a(page('velho')));
    expect(document.querySelector('[data-row-id="novo"]')).toBeTruthy();
    expect(document.querySelector('[data-row-id="velho"]')).toBeNull();
    const searches = bridge.calls.filter((c) => c.cmd === 'get_transactions_filtered').map((c) => c.args.search);
    expect(searches).toEqual([null, 'a', 'al']);
  });

  it('a transfer with the reconcile box ticked but no candidate sends null', async () => {
    const { bridge, cloud, badge } = start([], {
      list_transfer_candidates: () => [{ id: 'c1', date: '2026-03-01', description: 'TED', amount_cents: 5000 }],
      create_transaction: ({ input }) => ({ id: 'new', ...(input as Rec) }),
    });
    await waitFor(() => expect(bridge.count('get_transactions_filtered')).toBe(1));
    act(() => void window.dispatchEvent(new Event(NEW_TRANSACTION_EVENT)));
    const form = await screen.findByTestId('new-transaction-form');
    fireEvent.change(input(form, 'type'), { target: { value: 'transfer' } });
    fireEvent.change(input(form, 'transferKind'), { target: { value: 'between' } });
    fireEvent.change(input(form, 'amount'), { target: { value: '50' } });
    fireEvent.change(input(form, 'description'), { target: { value: ' Reserva ' } });
    fireEvent.change(input(form, 'destination'), { target: { value: 'b' } });
    fireEvent.click(input(form, 'reconcile'));
    await waitFor(() => expect(input(form, 'candidate')).toBeTruthy());
    await waitFor(() =>
      expect((input(form, 'candidate') as unknown as HTMLSelectElement).options[1]?.textContent).toBe(
        '01/03/2026 - TED - R$\u00a050,00',
      ),
    );
    expect(bridge.calls.find((c) => c.cmd === 'list_transfer_candidates')!.args).toMatchObject({
      accountId: 'b',
      amountCents: 5000,
      excludeId: null,
    });
    fireEvent.click(within(form).getByTestId('transaction-submit'));
    await waitFor(() => expect(screen.queryByTestId('new-transaction-form')).toBeNull());
    expect(bridge.calls.find((c) => c.cmd === 'create_transaction')!.args.input).toMatchObject({
      account_id: 'a',
      transaction_type: 'transfer',
      amount_cents: 5000,
      description: 'Reserva',
      category: 'cat-other',
      transfer_destination_account_id: 'b',
      reconcile_transaction_id: null,
      status: 'confirmed',
    });
    expect(cloud.requests).toEqual([expect.objectContaining({ op: 'upload', collection: 'transactions', id: 'new' })]);
    expect(badge()).toBe(1);
  });

  it('a series is sent with its recurrence; the backend error stays in the form', async () => {
    const { bridge } = start([], {
      create_transaction_recurrent: () => Promise.reject('Command create_transaction_recurrent not found'),
    });
    await waitFor(() => expect(bridge.count('get_transactions_filtered')).toBe(1));
    fireEvent.click(screen.getByText('Nova Transação'));
    const form = screen.getByTestId('new-transaction-form');
    fireEvent.change(input(form, 'amount'), { target: { value: '99.90' } });
    fireEvent.change(input(form, 'description'), { target: { value: 'Academia' } });
    fireEvent.click(form.querySelector('[data-recurrence="installment"]')!);
    fireEvent.change(input(form, 'recurrenceCount'), { target: { value: '3' } });
    fireEvent.click(within(form).getByText('Criar recorrência'));
    expect((await within(form).findByRole('alert')).textContent).toBe('Command create_transaction_recurrent not found');
    expect(bridge.calls.find((c) => c.cmd === 'create_transaction_recurrent')!.args.input).toMatchObject({
      account_id: 'a',
      category_id: null,
      type: 'expense',
      amount: 99.9,
      description: 'Academia',
      recurrence_type: 'installment',
      recurrence_frequency: null,
      recurrence_interval: null,
      recurrence_count: 3,
      recurrence_adjust_weekend: false,
      transfer_destination_account_id: null,
      status: 'confirmed',
    });
  });

  it('editing a series row with "Esta e as próximas" and the weekend box clear sends false', async () => {
    const series = row({ id: 's2', recurrence_group_id: 'g', recurrence_type: 'fixed' });
    const { bridge } = start([series], { update_recurrent_transaction: () => [], get_transactions: () => [] });
    fireEvent.click(await screen.findByText('Aluguel'));
    const form = screen.getByTestId('edit-transaction-form');
    expect(within(form).getByText('Esta é uma transação recorrente')).toBeTruthy();
    fireEvent.change(input(form, 'amount'), { target: { value: '1200' } });
    fireEvent.click(within(form).getByTestId('transaction-submit'));
    expect(within(form).getByText('Aplicar edição em qual escopo?')).toBeTruthy();
    fireEvent.click(within(form).getByLabelText('Esta e as próximas'));
    fireEvent.click(within(form).getByText('Confirmar'));
    await waitFor(() => expect(screen.queryByTestId('edit-transaction-form')).toBeNull());
    expect(bridge.calls.find((c) => c.cmd === 'update_recurrent_transaction')!.args.input).toEqual({
      id: 's2',
      account_id: 'a',
      category_id: 'cat-other',
      type: 'expense',
      amount: 1200,
      date: '2026-03-05',
      description: 'Aluguel',
      status: 'confirmed',
      transfer_destination_account_id: null,
      group_id: 'g',
      mode: 'future',
      recurrence_adjust_weekend: false,
    });
  });

  it('deleting "this and the next" removes the loaded members from that date on', async () => {
    const members = [
      row({ id: 'm1', date: '2026-01-05', recurrence_group_id: 'g', description: 'Aluguel 1' }),
      row({ id: 'm2', date: '2026-02-05', recurrence_group_id: 'g', description: 'Aluguel 2' }),
      row({ id: 'm3', date: '2026-03-05', recurrence_group_id: 'g', description: 'Aluguel 3' }),
    ];
    const { bridge, cloud } = start(members, { delete_transaction_group: () => null });
    fireEvent.click(await screen.findByText('Aluguel 2'));
    const form = screen.getByTestId('edit-transaction-form');
    fireEvent.click(within(form).getByText('Excluir'));
    expect(within(form).getByText('Tem certeza? Esta ação não pode ser desfeita.')).toBeTruthy();
    fireEvent.change(input(form, 'deleteMode'), { target: { value: 'future' } });
    fireEvent.click(within(form).getByText('Excluir mesmo assim'));
    await waitFor(() => expect(screen.queryByTestId('edit-transaction-form')).toBeNull());
    expect(bridge.calls.find((c) => c.cmd === 'delete_transaction_group')!.args).toEqual({ id: 'm2', groupId: 'g', mode: 'future' });
    expect(cloud.requests.map((r) => `${r.op} ${r.id}`)).toEqual(['remove m2', 'remove m3']);
  });

  it('a card-payment-like row opens the link dialog', async () => {
    start([row({ id: 'p', description: 'Pagamento fatura cartão', amount: 300 })], {
      get_all_card_invoices: () => [
        { id: 'i1', card_id: 'k', reference_month: '2026-02', status: 'paid', total_cents: 30000 },
        { id: 'i2', card_id: 'k', reference_month: '2026-03', status: 'open', total_cents: 30000 },
      ],
      get_cards: () => [{ id: 'k', name: 'Visa', credit_card_account_id: 'ka' }],
      get_accounts: () => [{ id: 'ka', name: 'Visa', type: 'credit_card', is_active: true }],
    });
    fireEvent.click(await screen.findByText('Pagamento fatura cartão'));
    const dialog = screen.getByTestId('invoice-link-dialog');
    await waitFor(() => expect(input(dialog, 'invoice').value).toBe('i2'));
    expect(input(dialog, 'creditAccount').value).toBe('ka');
    expect(within(dialog).getByText('Visa - Março 2026')).toBeTruthy();
  });

  it('reopening the new form keeps its values but not the transfer kind or the destination', async () => {
    const { bridge } = start([]);
    await waitFor(() => expect(bridge.count('get_transactions_filtered')).toBe(1));
    fireEvent.click(screen.getByText('Nova Transação'));
    let form = screen.getByTestId('new-transaction-form');
    fireEvent.change(input(form, 'type'), { target: { value: 'transfer' } });
    fireEvent.change(input(form, 'amount'), { target: { value: '12' } });
    fireEvent.change(input(form, 'description'), { target: { value: 'Pix' } });
    fireEvent.change(input(form, 'transferKind'), { target: { value: 'between' } });
    fireEvent.change(input(form, 'destination'), { target: { value: 'b' } });
    fireEvent.click(within(form).getByText('Cancelar'));
    fireEvent.click(screen.getByText('Nova Transação'));
    form = screen.getByTestId('new-transaction-form');
    expect([input(form, 'type').value, input(form, 'amount').value, input(form, 'description').value]).toEqual([
      'transfer',
      '12',
      'Pix',
    ]);
    expect(input(form, 'transferKind').value).toBe('simple');
    expect(input(form, 'destination')).toBeNull();
    expect(input(form, 'account').value).toBe('a');
  });

  it('bulk delete goes row by row, removing each row and its linked rows from the cloud copy', async () => {
    const items = [row({ id: 'x1', description: 'Um' }), row({ id: 'x2', description: 'Dois', type: 'transfer', transfer_role: 'out' })];
    const { bridge, cloud, badge } = start(items, {
      get_linked_transactions: ({ id }) => (id === 'x2' ? [{ id: 'x2' }, { id: 'x2__in' }] : [{ id }]),
      delete_transaction: () => null,
    });
    await screen.findByText('Um');
    fireEvent.click(screen.getByTitle('Selecionar todas'));
    expect(screen.getByText('2 selecionadas')).toBeTruthy();
    fireEvent.click(screen.getByText('Excluir'));
    fireEvent.click(screen.getByText('Confirmar exclusao'));
    await waitFor(() => expect(badge()).toBe(1));
    expect(bridge.calls.filter((c) => c.cmd === 'delete_transaction').map((c) => c.args.id)).toEqual(['x2', 'x1']);
    expect(cloud.requests.map((r) => `${r.op} ${r.id}`)).toEqual(['remove x2', 'remove x2__in', 'remove x1']);
    expect(screen.getByTestId('tx-count').textContent).toBe('2 de 2 movimentações');
  });
});

describe('amounts typed the Brazilian way', () => {
  it('a decimal comma is kept by the new and the edit forms', async () => {
    const { bridge } = start([row({ id: 'r1', amount: 10 })], {
      create_transaction: ({ input }) => ({ id: 'new', ...(input as Rec) }),
      update_transaction: () => true,
    });
    await waitFor(() => expect(bridge.count('get_transactions_filtered')).toBe(1));
    fireEvent.click(screen.getByText('Nova Transação'));
    const form = screen.getByTestId('new-transaction-form');
    fireEvent.change(input(form, 'amount'), { target: { value: '50,25' } });
    fireEvent.change(input(form, 'description'), { target: { value: 'Feira' } });
    fireEvent.click(within(form).getByTestId('transaction-submit'));
    await waitFor(() => expect(bridge.count('create_transaction')).toBe(1));
    expect(bridge.calls.find((c) => c.cmd === 'create_transaction')!.args.input).toMatchObject({ amount_cents: 5025 });

    await waitFor(() => expect(screen.queryByTestId('new-transaction-form')).toBeNull());
    fireEvent.click(await screen.findByText('Aluguel'));
    const edit = screen.getByTestId('edit-transaction-form');
    fireEvent.change(input(edit, 'amount'), { target: { value: '1234,5' } });
    fireEvent.click(within(edit).getByTestId('transaction-submit'));
    await waitFor(() => expect(bridge.count('update_transaction')).toBe(1));
    expect(bridge.calls.find((c) => c.cmd === 'update_transaction')!.args.input).toMatchObject({ amount: 1234.5 });
  });
});

describe('the new form refuses before the backend is called', () => {
  async function openForm(handlers: Record<string, Handler> = {}) {
    const started = start([], { create_transaction: ({ input }) => ({ id: 'new', ...(input as Rec) }), ...handlers });
    await waitFor(() => expect(started.bridge.count('get_transactions_filtered')).toBe(1));
    fireEvent.click(screen.getByText('Nova Transação'));
    return { ...started, form: screen.getByTestId('new-transaction-form') };
  }

  it.each([
    ['0,001', '17/12/2026', 'Valor inválido'],
    ['0', '17/12/2026', 'Valor inválido'],
    ['-5', '17/12/2026', 'Valor inválido'],
    ['1.23,45', '17/12/2026', 'Valor inválido'],
    ['10', '', 'Data obrigatória'],
    ['10', '17/12/202', 'Data inválida'],
    ['10', '31/02/2026', 'Data inválida'],
  ])('amount %j and date %j: %s', async (amount, date, text) => {
    const { bridge, form } = await openForm();
    fireEvent.change(input(form, 'description'), { target: { value: 'Padaria' } });
    fireEvent.change(input(form, 'amount'), { target: { value: amount } });
    fireEvent.change(input(form, 'date'), { target: { value: date } });
    // a half-typed date never looks like a full one
    expect(input(form, 'date').value).toBe(date);
    fireEvent.click(within(form).getByTestId('transaction-submit'));
    expect(within(form).getByRole('alert').textContent).toBe(text);
    expect(bridge.count('create_transaction')).toBe(0);
  });

  it('"1.234,56" on 17/12/2026 is sent as 123456 cents on 2026-12-17', async () => {
    const { bridge, form } = await openForm();
    fireEvent.change(input(form, 'description'), { target: { value: 'Padaria' } });
    fireEvent.change(input(form, 'amount'), { target: { value: '1.234,56' } });
    fireEvent.change(input(form, 'date'), { target: { value: '17122026' } });
    expect(input(form, 'date').value).toBe('17/12/2026');
    fireEvent.click(within(form).getByTestId('transaction-submit'));
    await waitFor(() => expect(screen.queryByTestId('new-transaction-form')).toBeNull());
    expect(bridge.calls.find((c) => c.cmd === 'create_transaction')!.args.input).toMatchObject({
      amount_cents: 123456,
      date: '2026-12-17',
    });
  });

  it('reopened after a series, the amount is selected and the repeat type is single again', async () => {
    const { form } = await openForm({ create_transaction_recurrent: () => [] });
    fireEvent.change(input(form, 'amount'), { target: { value: '50' } });
    fireEvent.change(input(form, 'description'), { target: { value: 'Academia' } });
    fireEvent.click(form.querySelector('[data-recurrence="fixed"]')!);
    fireEvent.click(within(form).getByText('Criar recorrência'));
    await waitFor(() => expect(screen.queryByTestId('new-transaction-form')).toBeNull());
    fireEvent.click(screen.getByText('Nova Transação'));
    const again = screen.getByTestId('new-transaction-form');
    const amount = input(again, 'amount');
    expect(amount.value).toBe('50');
    expect(document.activeElement).toBe(amount);
    expect([amount.selectionStart, amount.selectionEnd]).toEqual([0, 2]);
    expect(again.querySelector('[data-recurrence="single"]')!.getAttribute('aria-checked')).toBe('true');
    expect(within(again).getByTestId('transaction-submit').textContent).toBe('Salvar');
  });

  it('Esc closes the form as Cancelar does', async () => {
    const { bridge } = await openForm();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('new-transaction-form')).toBeNull();
    expect(bridge.count('create_transaction')).toBe(0);
  });
});

describe('export', () => {
  it('says where the shell wrote the file, or why it could not', async () => {
    const { bridge } = start([]);
    await waitFor(() => expect(bridge.count('get_transactions_filtered')).toBe(1));
    expect(screen.queryByTestId('export-notice')).toBeNull();
    act(() => {
      window.dispatchEvent(new CustomEvent('morva://download-finished', { detail: { path: '/home/ana/Downloads/m.csv' } }));
    });
    expect(screen.getByTestId('export-notice').textContent).toBe('Arquivo salvo em /home/ana/Downloads/m.csv');
    act(() => {
      window.dispatchEvent(new CustomEvent('morva://download-finished', { detail: { error: 'Disco cheio' } }));
    });
    expect(screen.getByTestId('export-notice').textContent).toBe('Não foi possível salvar o arquivo: Disco cheio');
  });
});

describe('recurrence fields typed key by key', () => {
  // Each key press appends to what the field shows.
  const press = (el: HTMLInputElement, key: string) => fireEvent.change(el, { target: { value: el.value + key } });

  it('"14" installments and an interval of "15" are not clamped halfway', async () => {
    const { bridge } = start([], { create_transaction_recurrent: () => [] });
    await waitFor(() => expect(bridge.count('get_transactions_filtered')).toBe(1));
    fireEvent.click(screen.getByText('Nova Transação'));
    const form = screen.getByTestId('new-transaction-form');
    fireEvent.change(input(form, 'amount'), { target: { value: '140' } });
    fireEvent.change(input(form, 'description'), { target: { value: 'TV' } });
    fireEvent.click(form.querySelector('[data-recurrence="installment"]')!);
    const count = input(form, 'recurrenceCount');
    fireEvent.change(count, { target: { value: '' } });
    press(count, '1');
    press(count, '4');
    expect(count.value).toBe('14');
    expect(within(form).getByText(/Parcelado em 14x de/)).toBeTruthy();
    fireEvent.blur(count);
    expect(count.value).toBe('14');
    fireEvent.click(within(form).getByText('Criar recorrência'));
    await waitFor(() => expect(bridge.count('create_transaction_recurrent')).toBe(1));
    expect(bridge.calls.find((c) => c.cmd === 'create_transaction_recurrent')!.args.input).toMatchObject({
      recurrence_type: 'installment',
      recurrence_count: 14,
    });
  });

  it('an emptied field takes the least value once it is left', async () => {
    const { bridge } = start([]);
    await waitFor(() => expect(bridge.count('get_transactions_filtered')).toBe(1));
    fireEvent.click(screen.getByText('Nova Transação'));
    const form = screen.getByTestId('new-transaction-form');
    fireEvent.click(form.querySelector('[data-recurrence="custom_days"]')!);
    const interval = input(form, 'recurrenceInterval');
    fireEvent.change(interval, { target: { value: '' } });
    press(interval, '1');
    press(interval, '5');
    expect(interval.value).toBe('15');
    fireEvent.change(interval, { target: { value: '' } });
    fireEvent.blur(interval);
    expect(interval.value).toBe('1');
  });
});

describe('loading', () => {
  it('placeholders show until the first answer, then the empty text', async () => {
    let release: (v: unknown) => void = () => {};
    const accounts = new Promise((r) => (release = r));
    const { bridge } = start([], { get_accounts_with_timeline: () => accounts });
    const list = screen.getByTestId('tx-list');
    expect(list.querySelectorAll('.tx-row.placeholder')).toHaveLength(6);
    expect(within(list).queryByText('Nenhuma transação encontrada.')).toBeNull();
    await act(async () => release(ACCOUNTS));
    await waitFor(() => expect(bridge.count('get_transactions_filtered')).toBe(1));
    expect(await within(list).findByText('Nenhuma transação encontrada.')).toBeTruthy();
    expect(list.querySelectorAll('.tx-row.placeholder')).toHaveLength(0);
  });
});

describe('form dates', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllEnvs();
  });

  it('the new form takes the local date each time it opens, not the UTC one', async () => {
    vi.stubEnv('TZ', 'America/Sao_Paulo');
    vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-03-10T23:30:00-03:00') });
    const { bridge } = start([]);
    await waitFor(() => expect(bridge.count('get_transactions_filtered')).toBe(1));
    fireEvent.click(screen.getByText('Nova Transação'));
    let form = screen.getByTestId('new-transaction-form');
    expect(input(form, 'date').value).toBe('10/03/2026');
    fireEvent.click(within(form).getByText('Cancelar'));
    vi.setSystemTime(new Date('2026-03-11T00:30:00-03:00'));
    fireEvent.click(screen.getByText('Nova Transação'));
    form = screen.getByTestId('new-transaction-form');
    expect(input(form, 'date').value).toBe('11/03/2026');
  });
});
