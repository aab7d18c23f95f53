import { useState } from 'react';
import { DateField, MoneyField, Options, SelectField, TextField } from '../../components/FormFields';
import { ChoiceGrid, NotesSection, SplitFormDialog, trimOrNull } from '../../components/SplitFormDialog';
import type { Account } from '../../lib/accounts';
import { dateError } from '../../lib/dateInput';
import { UTC_DATE_AT_LOAD, formatCents } from '../../lib/format';
import type { InvestmentRow } from '../../services/contract';
import { INVESTMENT_TYPES, typeLabel, yieldPercent } from '../../lib/investments';
import { moneyOrZero, parseRate } from '../../lib/loans';
import { useRun } from '../../lib/useRun';
import { invoke } from '../../services';

export function NewInvestmentDialog({
  accounts,
  onClose,
  onCreated,
}: {
  accounts: readonly Account[];
  onClose: () => void;
  onCreated: (inv: InvestmentRow) => void;
}) {
  const [type, setType] = useState('fixed_income');
  const [institution, setInstitution] = useState('');
  const [name, setName] = useState('');
  const [accountId, setAccountId] = useState(accounts[0]?.id ?? '');
  const [start, setStart] = useState(UTC_DATE_AT_LOAD);
  const [maturity, setMaturity] = useState('');
  const [applied, setApplied] = useState('');
  const [current, setCurrent] = useState('');
  const [rate, setRate] = useState('');
  const [liquidity, setLiquidity] = useState('');
  const [notes, setNotes] = useState('');
  const { busy, error, setError, run } = useRun();

  const invested = moneyOrZero(applied);
  const currentCents = current.trim() === '' ? invested : moneyOrZero(current);
  const gain = currentCents - invested;
  const pct = yieldPercent(gain, invested);

  const submit = () => {
    const problem = !institution.trim()
      ? 'Informe a instituicao'
      : !name.trim()
        ? 'Informe o produto'
        : !accountId
          ? 'Selecione a conta vinculada'
          : invested <= 0
            ? 'Valor aplicado invalido'
            : (dateError(start) ?? dateError(maturity, true));
    if (problem) {
      setError(problem);
      return;
    }
    void run(async () => {
      const inv = await invoke('create_investment', {
        input: {
          investment_type: type,
          institution: institution.trim(),
          name: name.trim(),
          linked_account_id: accountId,
          invested_cents: invested,
          current_value_cents: currentCents,
          annual_rate_bps: parseRate(rate),
          start_date: start,
          maturity_date: maturity === '' ? null : maturity,
          liquidity: trimOrNull(liquidity),
          notes: trimOrNull(notes),
        },
      });
      onCreated(inv);
    });
  };

  return (
    <SplitFormDialog
      title="Novo Investimento"
      subtitle="Registre uma posicao de patrimonio com valor atual, liquidez e vencimento."
      testId="new-investment-dialog"
      onClose={onClose}
      onSubmit={submit}
      error={error}
      busy={busy}
      submitText={busy ? 'Criando...' : 'Criar investimento'}
      submitTestId="create-investment"
      sideTestId="investment-summary"
      side={
        <>
          <h3>Resumo financeiro</h3>
          <p className="dim">Patrimônio conforme valor atual</p>
          <dl className="summary-list">
            <dt>Valor atual</dt>
            <dd data-summary="current">{formatCents(currentCents)}</dd>
            <dt />
            <dd data-summary="gain" className={gain < 0 ? 'negative' : 'positive'}>
              {formatCents(gain)} ({pct}%)
            </dd>
            <dt>Aplicado</dt>
            <dd>{formatCents(invested)}</dd>
            <dt>Tipo</dt>
            <dd>{typeLabel(type)}</dd>
            <dt>Rendimento</dt>
            <dd>{formatCents(gain)}</dd>
            <dt>Rentabilidade</dt>
            <dd>{pct}%</dd>
          </dl>
        </>
      }
    >
      <section className="form-section">
        <h3>Produto</h3>
        <ChoiceGrid choices={INVESTMENT_TYPES} value={type} onChange={setType} />
        <div className="form-grid">
          <TextField
            label="Instituicao"
            name="institution"
            value={institution}
            onChange={setInstitution}
            placeholder="Banco, corretora ou exchange"
          />
          <TextField
            label="Nome do investimento"
            name="name"
            value={name}
            onChange={setName}
            placeholder="Ex: CDB 110% CDI, Tesouro Selic..."
          />
        </div>
      </section>
      <section className="form-section">
        <h3>Conta e datas</h3>
        <div className="form-grid">
          <SelectField label="Conta vinculada" name="account" value={accountId} onChange={setAccountId}>
            <option value="">Selecione...</option>
            <Options list={accounts.map((a) => [a.id, a.name] as const)} />
          </SelectField>
          <DateField label="Aplicacao" value={start} onChange={setStart} />
          <DateField label="Vencimento" name="maturity" value={maturity} onChange={setMaturity} />
        </div>
      </section>
      <section className="form-section">
        <h3>Valores</h3>
        <div className="form-grid">
          <MoneyField label="Valor aplicado" name="applied" value={applied} onChange={setApplied} />
          <MoneyField
            label="Valor atual"
            name="current"
            value={current}
            onChange={setCurrent}
            placeholder="Igual ao aplicado"
          />
          <TextField label="Taxa a.a." name="rate" inputMode="decimal" value={rate} onChange={setRate} placeholder="0,00" />
          <TextField
            label="Liquidez"
            name="liquidity"
            value={liquidity}
            onChange={setLiquidity}
            placeholder="Ex: D+0, D+1, no vencimento"
          />
        </div>
      </section>
      <NotesSection
        label="Notas internas"
        value={notes}
        onChange={setNotes}
        placeholder="Detalhes internos, indexador, corretagem ou observacoes."
      />
    </SplitFormDialog>
  );
}
