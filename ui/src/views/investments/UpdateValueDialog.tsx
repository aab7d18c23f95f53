import { useState } from 'react';
import { ErrorBox } from '../../components/ErrorBox';
import { FormActions, ModalForm, MoneyField, Options, SelectField } from '../../components/FormFields';
import { Modal } from '../../components/Modal';
import type { InvestmentRow } from '../../services/contract';
import { formatAmount } from '../../lib/format';
import { parseMoney } from '../../lib/numbers';
import { useRun } from '../../lib/useRun';
import { invoke } from '../../services';

const STATUSES = [
  ['active', 'Ativo'],
  ['redeemed', 'Resgatado'],
] as const;

export function UpdateValueDialog({
  investment,
  onClose,
  onSaved,
}: {
  investment: InvestmentRow;
  onClose: () => void;
  onSaved: (inv: InvestmentRow) => void;
}) {
  const [value, setValue] = useState(formatAmount(investment.current_value_cents / 100));
  const [status, setStatus] = useState(investment.status === 'redeemed' ? 'redeemed' : 'active');
  const { busy, error, setError, run } = useRun();

  const submit = () => {
    const cents = parseMoney(value);
    if (cents === null || cents < 0) {
      setError('Valor atual invalido');
      return;
    }
    void run(async () => {
      const inv = await invoke('update_investment_value', {
        input: { id: investment.id, current_value_cents: cents, status },
      });
      onSaved(inv);
    });
  };

  return (
    <Modal title="Atualizar valor" subtitle={investment.name} onClose={onClose} testId="update-investment-dialog">
      <ModalForm onSubmit={submit}>
        <MoneyField label="Valor atual" name="value" value={value} onChange={setValue} />
        <SelectField label="Status" name="status" value={status} onChange={setStatus}>
          <Options list={STATUSES} />
        </SelectField>
        <ErrorBox text={error} />
        <FormActions onCancel={onClose} busy={busy} submitText={busy ? 'Salvando...' : 'Salvar'} testId="save-investment" />
      </ModalForm>
    </Modal>
  );
}
