import { useState } from 'react';
import { Plus, Trash2 } from 'lucide-react';
import { isCardType } from '../lib/accounts';
import { UTC_DATE_AT_LOAD, formatCents, formatDate } from '../lib/format';
import type { InvestmentRow } from '../services/contract';
import { investmentTotals, typeLabel, yieldPercent } from '../lib/investments';
import { formatRate } from '../lib/loans';
import type { ScreenProps } from '../lib/screens';
import { ItemEntry, ListPanel, Tile, useSelectableList } from '../components/MasterList';
import { invoke } from '../services';
import { useAccountService } from './accounts/accountService';
import { NewInvestmentDialog } from './investments/NewInvestmentDialog';
import { UpdateValueDialog } from './investments/UpdateValueDialog';

const dateOrDash = (d: string | null) => (d ? formatDate(d.slice(0, 10)) : '-');

export function InvestmentsScreen(_props: ScreenProps) {
  const { accounts } = useAccountService();
  const { list, state, selected, selectedId, setSelectedId, reload } = useSelectableList('get_investments');
  const [dialog, setDialog] = useState<'new' | 'value' | null>(null);



  const totals = investmentTotals(list, UTC_DATE_AT_LOAD);

  const remove = async (inv: InvestmentRow) => {
    try {
      await invoke('delete_investment', { investmentId: inv.id });
    } catch {
      // the reload shows what is stored
    }
    await reload();
  };

  const newButton = (
    <button type="button" className="primary-button" onClick={() => setDialog('new')}>
      <Plus size={14} /> Novo investimento
    </button>
  );

  return (
    <section className="screen investments-screen" data-screen="investments">
      <header className="screen-head">
        <h1 className="screen-title">Investimentos</h1>
      </header>
      <div className="master-detail">
        <div className="master">
          {newButton}
          <div className="tiles tiles-stack">
            <Tile id="current" label="Patrimônio aplicado" value={formatCents(totals.current)} />
            <Tile id="invested" label="Total aportado" value={formatCents(totals.invested)} />
            <Tile id="yield" label="Rendimento" value={formatCents(totals.yieldCents)} />
            <Tile id="maturing" label="Vencem em 30 dias" value={`${totals.maturing} ativos`} />
          </div>
          <ListPanel
            title="Investimentos"
            state={state}
            failedText="Nao foi possivel carregar os investimentos."
            onReload={() => void reload()}
            empty={
              list.length === 0 ? (
                <>
                  <h2>Nenhum investimento cadastrado</h2>
                  <p>Cadastre aplicacoes para acompanhar patrimonio, rendimento e vencimentos.</p>
                  {newButton}
                </>
              ) : null
            }
          >
            <ul className="item-list" data-testid="investment-list">
              {list.map((x) => (
                <ItemEntry
                  key={x.id}
                  active={x.id === selectedId}
                  onSelect={() => setSelectedId(x.id)}
                  data={{ 'data-investment': x.name }}
                  title={x.name}
                  tag={x.status === 'redeemed' ? 'Resgatado' : 'Ativo'}
                  lines={[
                    `${x.institution} - ${typeLabel(x.investment_type)}`,
                    x.maturity_date ? `Vence ${dateOrDash(x.maturity_date)}` : (x.liquidity ?? 'Sem vencimento'),
                  ]}
                  value={formatCents(x.current_value_cents)}
                />
              ))}
            </ul>
          </ListPanel>
        </div>
        {selected && (
          <div className="detail" data-testid="investment-detail">
            <header className="detail-head">
              <div>
                <h2>{selected.name}</h2>
                <p className="dim">
                  {selected.institution} - {typeLabel(selected.investment_type)}
                </p>
              </div>
              <div className="screen-actions">
                <button type="button" className="ghost-button" onClick={() => setDialog('value')}>
                  Atualizar valor
                </button>
                <button type="button" className="ghost-button" onClick={() => void remove(selected)}>
                  <Trash2 size={14} /> Excluir investimento
                </button>
              </div>
            </header>
            <div className="tiles">
              <Tile id="applied" label="Aplicado" value={formatCents(selected.invested_cents)} />
              <Tile id="value" label="Valor atual" value={formatCents(selected.current_value_cents)} />
              <Tile id="gain" label="Rendimento" value={formatCents(selected.yield_cents)} />
              <Tile id="return" label="Rentabilidade" value={`${yieldPercent(selected.yield_cents, selected.invested_cents)}%`} />
              <Tile id="annual" label="Taxa a.a." value={formatRate(selected.annual_rate_bps)} />
            </div>
            <p className="detail-line dim">
              <span>{selected.linked_account_name ? `Conta: ${selected.linked_account_name}` : 'Conta vinculada'}</span>
              <span>Aplicacao: {dateOrDash(selected.start_date)}</span>
              <span>Vencimento: {dateOrDash(selected.maturity_date)}</span>
              <span>Liquidez: {selected.liquidity ?? '-'}</span>
            </p>
            <div className="table-scroll">
              <table className="data-table" data-testid="investment-row">
                <thead>
                  <tr>
                    <th>Produto</th>
                    <th className="num">Aplicado</th>
                    <th className="num">Atual</th>
                    <th className="num">Rendimento</th>
                    <th>Status</th>
                  </tr>
                </thead>
                <tbody>
                  <tr>
                    <td>
                      <strong>{selected.name}</strong>
                      <br />
                      <span className="dim">{selected.notes || 'Sem observacoes'}</span>
                    </td>
                    <td className="num">{formatCents(selected.invested_cents)}</td>
                    <td className="num">{formatCents(selected.current_value_cents)}</td>
                    <td className={selected.yield_cents < 0 ? 'num negative' : 'num positive'}>
                      {formatCents(selected.yield_cents)}
                    </td>
                    <td>{selected.status === 'redeemed' ? 'Resgatado' : 'Ativo'}</td>
                  </tr>
                </tbody>
              </table>
            </div>
            <p className="hint">
              Este modulo acompanha a posicao do investimento. Aportes, resgates e conciliacao com extrato podem ser
              registrados nas transacoes da conta vinculada.
            </p>
          </div>
        )}
      </div>
      {dialog === 'new' && (
        <NewInvestmentDialog
          accounts={accounts.filter((a) => !isCardType(a))}
          onClose={() => setDialog(null)}
          onCreated={(inv) => {
            setDialog(null);
            void reload(inv.id);
          }}
        />
      )}
      {dialog === 'value' && selected && (
        <UpdateValueDialog
          investment={selected}
          onClose={() => setDialog(null)}
          onSaved={(inv) => {
            setDialog(null);
            void reload(inv.id);
          }}
        />
      )}
    </section>
  );
}
