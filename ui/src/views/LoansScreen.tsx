import { useCallback, useEffect, useRef, useState } from 'react';
import { CheckCircle2, HandCoins, Plus, ShoppingBag, Trash2 } from 'lucide-react';
import { isCardType } from '../lib/accounts';
import { UTC_DATE_AT_LOAD, formatCents, formatDate } from '../lib/format';
import { dueSoonCents, formatRate } from '../lib/loans';
import type { ScreenProps } from '../lib/screens';
import { ItemEntry, ListPanel, Tile, useSelectableList } from '../components/MasterList';
import { invoke } from '../services';
import type { LoanInstallmentRow, LoanRow } from '../services/contract';
import { useAccountService } from './accounts/accountService';
import { NewLoanDialog } from './loans/NewLoanDialog';

export function LoansScreen(_props: ScreenProps) {
  const { accounts } = useAccountService();
  const { list: loans, state, selected, selectedId, setSelectedId, reload } = useSelectableList('get_loans');
  const [installments, setInstallments] = useState<LoanInstallmentRow[]>([]);
  const [scheduleLoading, setScheduleLoading] = useState(false);
  const [creating, setCreating] = useState(false);
  const seq = useRef(0);


  const loadSchedule = useCallback(async (loanId: string | null) => {
    const mine = ++seq.current;
    if (!loanId) {
      setInstallments([]);
      return;
    }
    setScheduleLoading(true);
    try {
      const rows = await invoke('get_loan_installments', { loanId });
      if (mine === seq.current) setInstallments(Array.isArray(rows) ? rows : []);
    } catch {
      if (mine === seq.current) setInstallments([]);
    } finally {
      if (mine === seq.current) setScheduleLoading(false);
    }
  }, []);

  useEffect(() => {
    void loadSchedule(selectedId);
  }, [selectedId, loadSchedule]);

  const pending = loans.reduce((s, l) => s + (l.pending_cents ?? 0), 0);
  const paid = loans.reduce((s, l) => s + (l.paid_cents ?? 0), 0);

  const remove = async (loan: LoanRow) => {
    try {
      await invoke('delete_loan', { loanId: loan.id });
    } catch {
      // the reload shows what is stored
    }
    await reload();
  };
  const pay = async (inst: LoanInstallmentRow) => {
    try {
      await invoke('pay_loan_installment', { installmentId: inst.id });
    } catch {
      // the reload shows what is stored
    }
    await reload();
    await loadSchedule(selectedId);
  };

  const newButton = (
    <button type="button" className="primary-button" onClick={() => setCreating(true)}>
      <Plus size={14} /> Nova operacao
    </button>
  );

  return (
    <section className="screen loans-screen" data-screen="loans">
      <header className="screen-head">
        <h1 className="screen-title">Emprestimos/Crediario</h1>
      </header>
      <div className="master-detail">
        <div className="master">
          {newButton}
          <div className="tiles tiles-stack">
            <Tile id="pending" label="Divida em aberto" value={formatCents(pending)} />
            <Tile id="paid" label="Pago ate agora" value={formatCents(paid)} />
            <Tile id="soon" label="Proximos 30 dias" value={formatCents(dueSoonCents(installments, UTC_DATE_AT_LOAD))} />
          </div>
          <ListPanel
            title="Operacoes"
            state={state}
            failedText="Nao foi possivel carregar as operacoes."
            onReload={() => void reload()}
            empty={
              loans.length === 0 ? (
                <>
                  <h2>Nenhuma operacao cadastrada</h2>
                  <p>
                    Cadastre um emprestimo ou crediario para acompanhar parcelas, vencimentos e debitos previstos na conta
                    vinculada.
                  </p>
                  {newButton}
                </>
              ) : null
            }
          >
            <ul className="item-list" data-testid="loan-list">
              {loans.map((l) => {
                const Icon = l.operation_type === 'store_credit' ? ShoppingBag : HandCoins;
                return (
                  <ItemEntry
                    key={l.id}
                    active={l.id === selectedId}
                    onSelect={() => setSelectedId(l.id)}
                    data={{ 'data-loan': l.description }}
                    icon={<Icon size={16} />}
                    title={l.creditor}
                    tag={l.status === 'paid' ? 'Pago' : 'Ativo'}
                    lines={[l.description, l.next_due_date ? formatDate(l.next_due_date) : 'Sem vencimento']}
                    value={formatCents(l.pending_cents)}
                  />
                );
              })}
            </ul>
          </ListPanel>
        </div>
        {selected && (
          <div className="detail" data-testid="loan-detail">
            <header className="detail-head">
              <div>
                <h2>{selected.description}</h2>
                <p className="dim">
                  {selected.creditor}
                  {selected.contract_number ? ` - contrato ${selected.contract_number}` : ''}
                </p>
              </div>
              <button
                type="button"
                className="icon-button"
                title="Excluir operacao"
                aria-label="Excluir operacao"
                onClick={() => void remove(selected)}
              >
                <Trash2 size={16} />
              </button>
            </header>
            <div className="tiles">
              <Tile id="total" label="Total" value={formatCents(selected.total_financed_cents)} />
              <Tile id="open" label="Em aberto" value={formatCents(selected.pending_cents)} />
              <Tile id="paid-detail" label="Pago" value={formatCents(selected.paid_cents)} />
              <Tile id="rate" label="Juros a.m." value={formatRate(selected.interest_rate_monthly_bps)} />
              <Tile id="cet" label="CET a.a." value={formatRate(selected.cet_annual_bps)} />
            </div>
            <p className="detail-line dim">
              <span>{selected.linked_account_name ? `Conta: ${selected.linked_account_name}` : 'Conta vinculada'}</span>
              <span>IOF: {formatCents(selected.iof_cents ?? 0)}</span>
              <span>Tarifas: {formatCents(selected.fees_cents ?? 0)}</span>
            </p>
            {scheduleLoading && installments.length === 0 ? (
              <p className="dim">Carregando parcelas...</p>
            ) : (
              <div className="table-scroll">
                <table className="data-table" data-testid="loan-schedule">
                  <thead>
                    <tr>
                      <th>Parc.</th>
                      <th>Vencimento</th>
                      <th className="num">Principal</th>
                      <th className="num">Juros</th>
                      <th className="num">Valor</th>
                      <th>Acao</th>
                    </tr>
                  </thead>
                  <tbody>
                    {installments.map((x) => (
                      <tr key={x.id} data-installment={x.installment_no}>
                        <td>
                          {x.installment_no}/{selected.installment_count}
                        </td>
                        <td>
                          {formatDate(x.due_date)}{' '}
                          <span className="tag">{x.status === 'paid' ? 'Pago' : 'Previsto'}</span>
                        </td>
                        <td className="num">{formatCents(x.principal_cents)}</td>
                        <td className="num">{formatCents(x.interest_cents)}</td>
                        <td className="num">{formatCents(x.amount_cents)}</td>
                        <td>
                          {x.status === 'paid' ? (
                            <span className="success-text">
                              <CheckCircle2 size={12} /> Confirmado
                            </span>
                          ) : (
                            <button type="button" className="ghost-button small" onClick={() => void pay(x)}>
                              Confirmar
                            </button>
                          )}
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            )}
          </div>
        )}
      </div>
      {creating && (
        <NewLoanDialog
          accounts={accounts.filter((a) => !isCardType(a))}
          onClose={() => setCreating(false)}
          onCreated={(loan) => {
            setCreating(false);
            void reload(loan.id);
          }}
        />
      )}
    </section>
  );
}
