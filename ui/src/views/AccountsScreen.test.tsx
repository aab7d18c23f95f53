import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { installServices, selectServices } from '../services';
import { createRecordingCloudCopy, installCloudCopy } from '../services/cloudCopy';
import { readSettings } from '../services/settings';
import { createFakeBridge } from '../test/fakeBridge';
import type { Handler } from '../test/fakeBridge';
import { AccountsScreen } from './AccountsScreen';

type Rec = Record<string, unknown>;

function start(accounts: Rec[], handlers: Record<string, Handler> = {}) {
  const bridge = createFakeBridge({ get_accounts: () => accounts, ...handlers });
  installServices(selectServices(readSettings({}), {}, bridge));
  const cloud = installCloudCopy(createRecordingCloudCopy()) as ReturnType<typeof createRecordingCloudCopy>;
  const navigations: unknown[] = [];
  render(<AccountsScreen params={{}} navigate={(s, p) => navigations.push([s, p])} onTransactionsChanged={() => {}} />);
  return { bridge, cloud, navigations };
}

const nbsp = '\u00a0';
const tile = (id: string) => document.querySelector(`[data-tile="${id}"] .tile-value`)?.textContent;

describe('accounts screen', () => {
  it('tiles keep patrimony and card invoices apart; clicking opens the account', async () => {
    const { navigations } = start([
      { id: 'c', name: 'Itaú', type: 'checking', balance_cents: 100000 },
      { id: 'q', name: 'Consórcio', type: 'checking', balance_cents: 25000, parent_account_id: 'c', counts_as_patrimony: true, account_subtype: 'quota' },
      { id: 'k', name: 'Visa', type: 'credit_card', balance_cents: 3000, card_id: 'card1' },
    ]);
    await screen.findByText('3 contas cadastradas');
    expect(tile('total')).toBe(`R$${nbsp}1.000,00`);
    expect(tile('accounts')).toBe(`R$${nbsp}1.000,00`);
    expect(tile('patrimony')).toBe(`R$${nbsp}250,00`);
    expect(tile('cards')).toBe(`R$${nbsp}30,00`);
    const card = document.querySelector('[data-account="Visa"]') as HTMLElement;
    expect(within(card).getByText('Fatura atual')).toBeTruthy();
    expect(within(card).getByTestId('account-value').textContent).toBe(`− R$${nbsp}30,00`);
    fireEvent.click(within(card).getByText('Visa'));
    fireEvent.click(screen.getByText('Itaú'));
    expect(navigations).toEqual([
      ['cards', { cardId: 'card1' }],
      ['transactions', { accountId: 'c' }],
    ]);
  });

  it('a dated opening balance creates the account at 0 and its own transaction', async () => {
    const accounts: Rec[] = [];
    const { bridge, cloud } = start(accounts, {
      create_account: ({ input }) => {
        const a = { id: 'new1', ...(input as Rec), balance_cents: 0 };
        accounts.push(a);
        return a;
      },
      create_transaction: ({ input }) => ({ id: 'tx1', ...(input as Rec) }),
    });
    fireEvent.click(await screen.findByText('Criar primeira conta'));
    const dialog = screen.getByTestId('new-account-dialog');
    fireEvent.click(within(dialog).getByText('Criar conta'));
    expect(within(dialog).getByRole('alert').textContent).toBe('Nome é obrigatório');
    fireEvent.change(dialog.querySelector('input[name="name"]')!, { target: { value: ' Nubank ' } });
    fireEvent.change(dialog.querySelector('input[name="balance"]')!, { target: { value: 'abc' } });
    fireEvent.click(within(dialog).getByText('Criar conta'));
    expect(within(dialog).getByRole('alert').textContent).toBe('Saldo inválido');
    fireEvent.change(dialog.querySelector('input[name="balance"]')!, { target: { value: '-200' } });
    fireEvent.change(dialog.querySelector('input[name="balanceDate"]')!, { target: { value: '10/01/202' } });
    fireEvent.click(within(dialog).getByText('Criar conta'));
    expect(within(dialog).getByRole('alert').textContent).toBe('Data inválida');
    fireEvent.change(dialog.querySelector('input[name="balanceDate"]')!, { target: { value: '10/01/2026' } });
    fireEvent.click(within(dialog).getByText('Criar conta'));
    await waitFor(() => expect(screen.queryByTestId('new-account-dialog')).toBeNull());
    const create = bridge.calls.find((c) => c.cmd === 'create_account')!.args.input as Rec;
    expect(create).toMatchObject({ name: 'Nubank', balance_cents: 0, balance_reference_cents: -20000, balance_reference_date: '2026-01-10' });
    const tx = bridge.calls.find((c) => c.cmd === 'create_transaction')!.args.input as Rec;
    expect(tx).toEqual({
      account_id: 'new1',
      transaction_type: 'expense',
      amount_cents: 20000,
      description: 'Saldo anterior',
      category: 'cat-other',
      date: '2026-01-10',
    });
    expect(cloud.requests.map((r) => `${r.op} ${r.collection}/${r.id}`)).toEqual(['upload accounts/new1', 'upload transactions/tx1']);
    await screen.findByText('1 conta cadastrada');
  });

  it('a failed step shows the backend text and the dialog stays', async () => {
    start([], { create_account: () => Promise.reject('Nome duplicado') });
    fireEvent.click(await screen.findByText('Nova conta'));
    const dialog = screen.getByTestId('new-account-dialog');
    fireEvent.change(dialog.querySelector('input[name="name"]')!, { target: { value: 'X' } });
    fireEvent.click(within(dialog).getByText('Criar conta'));
    expect((await within(dialog).findByRole('alert')).textContent).toBe('Nome duplicado');
  });

  it('editing a card account whose card has another name creates a card, with this account as its credit account', async () => {
    const { bridge, cloud } = start(
      [{ id: 'k', name: 'Visa Nova', type: 'credit_card', balance_cents: 0, color: '#22d3ee' }],
      {
        get_cards: () => [{ id: 'c-old', name: 'Visa Antiga', brand: 'elo', credit_limit_cents: 100 }],
        update_account: ({ input }) => ({ id: 'k', name: 'Visa Nova', type: 'credit_card', ...(input as Rec) }),
        create_card: ({ input }) => ({ id: 'c-new', ...(input as Rec) }),
      },
    );
    fireEvent.click(await screen.findByTitle('Editar conta'));
    const dialog = screen.getByTestId('account-details-dialog');
    await waitFor(() => expect(bridge.count('get_cards')).toBe(1));
    expect((dialog.querySelector('select[name="brand"]') as HTMLSelectElement).value).toBe('visa');
    fireEvent.change(dialog.querySelector('input[name="limit"]')!, { target: { value: '-5' } });
    fireEvent.click(within(dialog).getByText('Salvar'));
    expect(within(dialog).getByRole('alert').textContent).toBe('Limite invalido');
    fireEvent.change(dialog.querySelector('input[name="limit"]')!, { target: { value: '2500' } });
    fireEvent.click(within(dialog).getByText('Salvar'));
    await within(dialog).findByText('Salvo');
    expect(bridge.count('update_card')).toBe(0);
    expect(bridge.calls.find((c) => c.cmd === 'update_account')!.args.input).toEqual({
      id: 'k',
      name: 'Visa Nova',
      color: '#22d3ee',
      bank_slug: null,
      type: 'credit_card',
      account_subtype: 'checking',
    });
    expect(bridge.calls.find((c) => c.cmd === 'create_card')!.args.input).toMatchObject({
      name: 'Visa Nova',
      credit_limit_cents: 250000,
      closing_day: 1,
      due_day: 10,
      credit_account_id: 'k',
    });
    expect(cloud.requests.map((r) => `${r.op} ${r.collection}/${r.id}`)).toEqual([
      'upload accounts/k',
      'upload cards/c-new',
      'upload accounts/k',
    ]);
    expect(cloud.requests[2].fields).toMatchObject({ card_id: 'c-new', credit_limit_cents: 250000 });
  });

  it('a sub-account is sent flat, with the initial balance in reais', async () => {
    const { bridge } = start([{ id: 'p', name: 'Itaú', type: 'checking', balance_cents: 0, color: '#ef4444', bank_slug: 'itau' }], {
      create_sub_account: (args) => ({ id: 's', name: args.name, type: 'checking', parent_account_id: 'p' }),
    });
    fireEvent.click(await screen.findByText('Subconta'));
    const dialog = screen.getByTestId('sub-account-dialog');
    expect(within(dialog).getByText('Vinculada a Itaú')).toBeTruthy();
    fireEvent.change(dialog.querySelector('input[name="name"]')!, { target: { value: ' Consórcio ' } });
    fireEvent.change(dialog.querySelector('select[name="subtype"]')!, { target: { value: 'quota' } });
    expect(within(dialog).getByText(/será contabilizado como Patrimônio/)).toBeTruthy();
    fireEvent.change(dialog.querySelector('input[name="balance"]')!, { target: { value: '123.45' } });
    fireEvent.click(within(dialog).getByText('Criar subconta'));
    await waitFor(() => expect(screen.queryByTestId('sub-account-dialog')).toBeNull());
    expect(bridge.calls.find((c) => c.cmd === 'create_sub_account')!.args).toEqual({
      parentId: 'p',
      name: 'Consórcio',
      accountSubtype: 'quota',
      bankSlug: 'itau',
      initialBalance: 123.45,
      color: '#ef4444',
    });
  });
});

describe('amounts typed the Brazilian way', () => {
  it('a sub-account balance and a card limit keep their decimal comma', async () => {
    const { bridge } = start([{ id: 'c', name: 'Itaú', type: 'checking', balance_cents: 0 }], {
      create_sub_account: (args) => ({ id: 's1', name: args.name, type: 'savings', parent_account_id: 'c' }),
      create_account: ({ input }) => ({ id: 'k1', ...(input as Rec) }),
      create_card: ({ input }) => ({ id: 'card1', ...(input as Rec) }),
    });
    const card = (await screen.findByText('Itaú')).closest('[data-account]') as HTMLElement;
    fireEvent.click(within(card).getByText('Subconta'));
    const sub = screen.getByTestId('sub-account-dialog');
    fireEvent.change(sub.querySelector('input[name="name"]')!, { target: { value: 'Reserva' } });
    fireEvent.change(sub.querySelector('input[name="balance"]')!, { target: { value: '150,75' } });
    fireEvent.click(within(sub).getByText('Criar subconta'));
    await waitFor(() => expect(bridge.count('create_sub_account')).toBe(1));
    expect(bridge.calls.find((c) => c.cmd === 'create_sub_account')!.args.initialBalance).toBe(150.75);

    await waitFor(() => expect(screen.queryByTestId('sub-account-dialog')).toBeNull());
    fireEvent.click(screen.getByText('Nova conta'));
    const dialog = screen.getByTestId('new-account-dialog');
    fireEvent.change(dialog.querySelector('input[name="name"]')!, { target: { value: 'Visa' } });
    fireEvent.change(dialog.querySelector('select[name="type"]')!, { target: { value: 'credit_card' } });
    fireEvent.change(dialog.querySelector('input[name="limit"]')!, { target: { value: '2500,50' } });
    fireEvent.click(within(dialog).getByText('Criar conta + cartão'));
    await waitFor(() => expect(bridge.count('create_card')).toBe(1));
    expect(bridge.calls.find((c) => c.cmd === 'create_card')!.args.input).toMatchObject({ credit_limit_cents: 250050 });
  });
});

describe('card days typed key by key', () => {
  it('a closing day of "15" typed after clearing the field stays 15', async () => {
    const { bridge } = start([], {
      create_account: ({ input }) => ({ id: 'k1', ...(input as Rec) }),
      create_card: ({ input }) => ({ id: 'card1', ...(input as Rec) }),
    });
    fireEvent.click(await screen.findByText('Nova conta'));
    const dialog = screen.getByTestId('new-account-dialog');
    fireEvent.change(dialog.querySelector('input[name="name"]')!, { target: { value: 'Visa' } });
    fireEvent.change(dialog.querySelector('select[name="type"]')!, { target: { value: 'credit_card' } });
    const day = dialog.querySelector('input[name="closingDay"]') as HTMLInputElement;
    fireEvent.change(day, { target: { value: '' } });
    fireEvent.change(day, { target: { value: day.value + '1' } });
    fireEvent.change(day, { target: { value: day.value + '5' } });
    expect(day.value).toBe('15');
    fireEvent.click(within(dialog).getByText('Criar conta + cartão'));
    await waitFor(() => expect(bridge.count('create_card')).toBe(1));
    expect(bridge.calls.find((c) => c.cmd === 'create_card')!.args.input).toMatchObject({ closing_day: 15, due_day: 10 });
  });
});

describe('reference balance', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllEnvs();
  });

  it('its date starts at the local date, not the UTC one', async () => {
    vi.stubEnv('TZ', 'America/Sao_Paulo');
    vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-03-10T22:15:00-03:00') });
    start([{ id: 'c', name: 'Itaú', type: 'checking', balance_cents: 0 }]);
    const card = (await screen.findByText('Itaú')).closest('[data-account]') as HTMLElement;
    fireEvent.click(within(card).getByTitle('Editar conta'));
    const dialog = screen.getByTestId('account-details-dialog');
    fireEvent.click(within(dialog).getByRole('tab', { name: 'Saldo anterior' }));
    expect((dialog.querySelector('input[name="referenceDate"]') as HTMLInputElement).value).toBe('10/03/2026');
  });

  it('a value with a thousands point in the wrong place is refused, nothing is written', async () => {
    const { bridge } = start([{ id: 'c', name: 'Itaú', type: 'checking', balance_cents: 0 }]);
    const card = (await screen.findByText('Itaú')).closest('[data-account]') as HTMLElement;
    fireEvent.click(within(card).getByTitle('Editar conta'));
    const dialog = screen.getByTestId('account-details-dialog');
    fireEvent.click(within(dialog).getByRole('tab', { name: 'Saldo anterior' }));
    fireEvent.change(dialog.querySelector('input[name="referenceValue"]')!, { target: { value: '1.50,00' } });
    fireEvent.click(within(dialog).getByText('Registrar'));
    expect(within(dialog).getByRole('alert').textContent).toBe('Valor invalido');
    expect(bridge.count('create_transaction') + bridge.count('update_account_balance_reference')).toBe(0);
  });

  it('"1.500,00" is R$ 1.500,00, and a half-typed date is refused before any write', async () => {
    const { bridge } = start([{ id: 'c', name: 'Itaú', type: 'checking', balance_cents: 0 }], {
      create_transaction: ({ input }) => ({ id: 'tx1', ...(input as Rec) }),
      update_account_balance_reference: ({ input }) => ({ id: 'c', name: 'Itaú', ...(input as Rec) }),
    });
    const card = (await screen.findByText('Itaú')).closest('[data-account]') as HTMLElement;
    fireEvent.click(within(card).getByTitle('Editar conta'));
    const dialog = screen.getByTestId('account-details-dialog');
    fireEvent.click(within(dialog).getByRole('tab', { name: 'Saldo anterior' }));
    fireEvent.change(dialog.querySelector('input[name="referenceValue"]')!, { target: { value: '1.500,00' } });
    fireEvent.change(dialog.querySelector('input[name="referenceDate"]')!, { target: { value: '01/02/202' } });
    fireEvent.click(within(dialog).getByText('Registrar'));
    expect(within(dialog).getByRole('alert').textContent).toBe('Data inválida');
    expect(bridge.count('create_transaction')).toBe(0);
    fireEvent.change(dialog.querySelector('input[name="referenceDate"]')!, { target: { value: '01/02/2026' } });
    fireEvent.click(within(dialog).getByText('Registrar'));
    await within(dialog).findByText('Saldo anterior registrado.');
    expect(bridge.calls.find((c) => c.cmd === 'update_account_balance_reference')!.args.input).toEqual({
      id: 'c',
      balance_reference_cents: 150000,
      balance_reference_date: '2026-02-01',
    });
  });
});
