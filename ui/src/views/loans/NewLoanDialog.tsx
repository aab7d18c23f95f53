import { useState } from 'react';
import { DateField, MoneyField, Options, SelectField, TextField } from '../../components/FormFields';
import { ChoiceGrid, NotesSection, SplitFormDialog, trimOrNull } from '../../components/SplitFormDialog';
import type { Account } from '../../lib/accounts';
import { dateError } from '../../lib/dateInput';
import { UTC_DATE_AT_LOAD, formatCents } from '../../lib/format';
import type { AmortizationMethod } from '../../lib/loans';
import type { LoanRow } from '../../services/contract';
import { loanPreview, loanSummary, moneyOrZero, parseRate } from '../../lib/loans';
import { useRun } from '../../lib/useRun';
import { invoke } from '../../services';

const METHODS = [
  ['spv', 'SPV - parcela informada'],
  ['price', 'Price - parcela fixa'],
  ['sac', 'SAC - amortizacao constante'],
] as const;

const TYPES = [
  ['loan', 'Emprestimo', 'Banco, financeira ou CDC'],
  ['store_credit', 'Crediario', 'Compra parcelada em loja'],
] as const;

const toInt = (t: string) => (/^\d+$/.test(t.trim()) ? Number(t.trim()) : 0);

export function NewLoanDialog({
  accounts,
  onClose,
  onCreated,
}: {
  accounts: readonly Account[];
  onClose: () => void;
  onCreated: (loan: LoanRow) => void;
}) {
  const [type, setType] = useState('loan');
  const [creditor, setCreditor] = useState('');
  const [contract, setContract] = useState('');
  const [description, setDescription] = useState('');
  const [accountId, setAccountId] = useState(accounts[0]?.id ?? '');
  const [dueDate, setDueDate] = useState(UTC_DATE_AT_LOAD);
  const [method, setMethod] = useState<AmortizationMethod>('spv');
  const [principal, setPrincipal] = useState('');
  const [typedTotal, setTypedTotal] = useState('');
  const [count, setCount] = useState('12');
  const [current, setCurrent] = useState('1');
  const [rate, setRate] = useState('');
  const [cet, setCet] = useState('');
  const [iof, setIof] = useState('');
  const [fees, setFees] = useState('');
  const [notes, setNotes] = useState('');
  const { busy, error, setError, run } = useRun();

  const n = toInt(count);
  const preview = loanPreview({
    method,
    principal: moneyOrZero(principal),
    typedTotal: moneyOrZero(typedTotal),
    count: n,
    rateBps: parseRate(rate),
    iof: moneyOrZero(iof),
    fees: moneyOrZero(fees),
  });
  const summary = loanSummary(preview.total, preview.first, n, toInt(current));

  const changeCount = (text: string) => {
    setCount(text);
    const next = toInt(text);
    if (next >= 1 && toInt(current) > next) setCurrent(String(next));
  };
  const changeCurrent = (text: string) => {
    const v = toInt(text);
    if (text.trim() === '' || n < 1) setCurrent(text);
    else setCurrent(String(Math.min(Math.max(v, 1), n)));
  };

  const submit = () => {
    const check = (): string | null => {
      if (!creditor.trim()) return 'Informe o credor';
      if (!description.trim()) return 'Informe a descricao';
      if (!accountId) return 'Selecione a conta corrente vinculada';
      if (method !== 'spv' && moneyOrZero(principal) <= 0) return 'Informe o principal para calcular a amortizacao';
      if (preview.total <= 0) return 'Valor total financiado invalido';
      if (n < 1) return 'Quantidade de parcelas invalida';
      const c = toInt(current);
      if (c < 1 || c > n) return 'Parcela atual invalida';
      return dateError(dueDate);
    };
    const problem = check();
    if (problem) {
      setError(problem);
      return;
    }
    void run(async () => {
      const loan = await invoke('create_loan', {
        input: {
          operation_type: type,
          creditor: creditor.trim(),
          description: description.trim(),
          contract_number: trimOrNull(contract),
          linked_account_id: accountId,
          principal_cents: moneyOrZero(principal),
          total_financed_cents: preview.total,
          installment_count: n,
          amortization_method: method,
          current_installment: toInt(current),
          first_due_date: dueDate,
          interest_rate_monthly_bps: parseRate(rate),
          cet_annual_bps: parseRate(cet),
          iof_cents: moneyOrZero(iof),
          fees_cents: moneyOrZero(fees),
          notes: trimOrNull(notes),
        },
      });
      onCreated(loan);
    });
  };

  return (
    <SplitFormDialog
      title="Nova Operacao de Credito"
      subtitle="Registre emprestimos, financiamentos ou compras no crediario com parcelas previstas."
      testId="new-loan-dialog"
      onClose={onClose}
      onSubmit={submit}
      error={error}
      busy={busy}
      submitText={busy ? 'Criando...' : 'Criar operacao'}
      submitTestId="create-loan"
      sideTestId="loan-summary"
      side={
        <>
          <h3>Resumo financeiro</h3>
          <p className="dim">Previsto conforme parcelas</p>
          <dl className="summary-list">
            <dt>Total financiado</dt>
            <dd data-summary="total">{formatCents(preview.total)}</dd>
            <dt>Parcela media</dt>
            <dd data-summary="average">{formatCents(summary.average)}</dd>
            <dt>Ja pago</dt>
            <dd data-summary="paid">
              {summary.paidCount} parc. / {formatCents(summary.paidValue)}
            </dd>
            <dt>Em aberto</dt>
            <dd data-summary="open">{formatCents(summary.open)}</dd>
            <dt>Debitos previstos</dt>
            <dd data-summary="planned">{summary.planned} parcelas</dd>
          </dl>
          <p className="hint">A conta vinculada recebera os debitos previstos na data de vencimento de cada parcela.</p>
        </>
      }
    >
      <section className="form-section">
        <h3>Tipo</h3>
        <ChoiceGrid choices={TYPES} value={type} onChange={setType} />
      </section>
      <section className="form-section">
        <h3>Identificacao</h3>
        <div className="form-grid">
          <TextField label="Credor" name="creditor" value={creditor} onChange={setCreditor} placeholder="Banco, financeira ou loja" />
          <TextField label="Contrato" value={contract} onChange={setContract} placeholder="Opcional" />
        </div>
        <TextField
          label="Descricao"
          name="description"
          value={description}
          onChange={setDescription}
          placeholder="Ex: CDC notebook, emprestimo pessoal..."
        />
      </section>
      <section className="form-section">
        <h3>Debito</h3>
        <div className="form-grid">
          <SelectField label="Conta corrente vinculada" name="account" value={accountId} onChange={setAccountId}>
            <option value="">Selecione...</option>
            <Options list={accounts.map((a) => [a.id, a.name] as const)} />
          </SelectField>
          <DateField label="Vencimento da parcela atual" value={dueDate} onChange={setDueDate} />
        </div>
      </section>
      <section className="form-section">
        <h3>Valores</h3>
        <SelectField
          label="Tabela de amortizacao"
          name="method"
          value={method}
          onChange={(v) => setMethod(v as AmortizationMethod)}
        >
          <Options list={METHODS} />
        </SelectField>
        <p className="hint">
          {method === 'spv'
            ? 'Usa o total financiado informado e divide nas parcelas.'
            : 'Calcula automaticamente com principal, encargos e juros a.m.'}
        </p>
        <div className="form-grid">
          <MoneyField label="Principal" name="principal" value={principal} onChange={setPrincipal} />
          {method === 'spv' ? (
            <MoneyField label="Total financiado" name="total" value={typedTotal} onChange={setTypedTotal} />
          ) : (
            <MoneyField
              label="Total financiado"
              name="total"
              value={(preview.total / 100).toFixed(2).replace('.', ',')}
              onChange={() => undefined}
              readOnly
            />
          )}
          <TextField label="Parcelas" name="count" inputMode="numeric" value={count} onChange={changeCount} />
          <TextField label="Parcela atual" name="current" inputMode="numeric" value={current} onChange={changeCurrent} />
          <TextField label="Juros a.m." name="rate" inputMode="decimal" value={rate} onChange={setRate} placeholder="0,00" />
          <TextField label="CET a.a." inputMode="decimal" value={cet} onChange={setCet} placeholder="0,00" />
          <MoneyField label="IOF" value={iof} onChange={setIof} />
          <MoneyField label="Tarifas" value={fees} onChange={setFees} />
        </div>
      </section>
      <NotesSection
        value={notes}
        onChange={setNotes}
        placeholder="Detalhes internos, origem da contratacao ou observacoes."
      />
    </SplitFormDialog>
  );
}
