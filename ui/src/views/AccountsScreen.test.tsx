import { describe, expect, it } from 'vitest';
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
    fireEvent.change(dialog.querySelector('input[name="balanceDate"]')!, { target: { value: '2026-01-10' } });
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
});
