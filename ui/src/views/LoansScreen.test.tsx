import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { installServices, selectServices } from '../services';
import { readSettings } from '../services/settings';
import { createFakeBridge } from '../test/fakeBridge';
import { LoansScreen } from './LoansScreen';

type Rec = Record<string, unknown>;

function start(loans: Rec[], extra: Record<string, (a: Rec) => unknown> = {}) {
  const bridge = createFakeBridge({
    get_accounts: () => [
      { id: 'a1', name: 'Itaú', type: 'checking', balance_cents: 0 },
      { id: 'k', name: 'Visa', type: 'credit_card', balance_cents: 0 },
    ],
    get_loans: () => loans,
    get_loan_installments: () => [],
    ...extra,
  });
  installServices(selectServices(readSettings({}), {}, bridge));
  render(<LoansScreen params={{}} navigate={() => {}} onTransactionsChanged={() => {}} />);
  return bridge;
}

const type = (name: string, value: string) =>
  fireEvent.change(document.querySelector(`[name="${name}"]`) as HTMLInputElement, { target: { value } });

describe('loans screen', () => {
  it('the dialog sends the computed Price total and the trimmed texts; cards are not offered', async () => {
    const loans: Rec[] = [];
    const bridge = start(loans, {
      create_loan: ({ input }) => {
        const loan = { id: 'L1', ...(input as Rec), pending_cents: 0, paid_cents: 0, status: 'active' };
        loans.push(loan);
        return loan;
      },
    });
    await screen.findByText('Nenhuma operacao cadastrada');
    fireEvent.click(screen.getAllByText('Nova operacao')[0]);
    await waitFor(() =>
      expect([...document.querySelectorAll('[name="account"] option')].map((o) => o.textContent)).toEqual([
        'Selecione...',
        'Itaú',
      ]),
    );
    type('creditor', '  Banco Azul ');
    type('description', 'Pessoal');
    type('method', 'price');
    type('principal', '1.000,00');
    type('rate', '1,5');
    type('current', '5');
    expect(document.querySelector('[data-summary="average"]')?.textContent).toBe('R$\u00a091,68');
    expect(document.querySelector('[data-summary="paid"]')?.textContent).toBe('4 parc. / R$\u00a0366,72');
    expect(document.querySelector('[data-summary="planned"]')?.textContent).toBe('8 parcelas');
    // Fewer installments than the current one pulls the current one down.
    type('count', '3');
    expect((document.querySelector('[name="current"]') as HTMLInputElement).value).toBe('3');
    type('count', '12');
    type('current', '5');
    fireEvent.click(screen.getByText('Criar operacao'));
    await screen.findByTestId('loan-detail');
    const sent = bridge.calls.find((c) => c.cmd === 'create_loan')!.args.input as Rec;
    expect(sent).toMatchObject({
      operation_type: 'loan',
      creditor: 'Banco Azul',
      contract_number: null,
      linked_account_id: 'a1',
      principal_cents: 100000,
      total_financed_cents: 110016,
      installment_count: 12,
      amortization_method: 'price',
      current_installment: 5,
      interest_rate_monthly_bps: 150,
      cet_annual_bps: null,
      iof_cents: 0,
      notes: null,
    });
  });

  it('shows the failure text when the list cannot be read', async () => {
    start([], {
      get_loans: () => {
        throw new Error('db');
      },
    });
    await screen.findByText('Nao foi possivel carregar as operacoes.');
  });
});
