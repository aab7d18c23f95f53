import { useState } from 'react';
import { ErrorBox } from '../../components/ErrorBox';
import { FormActions, ModalForm, MoneyField, SelectField, TextField } from '../../components/FormFields';
import { Modal } from '../../components/Modal';
import type { Account } from '../../lib/accounts';
import { patrimonySubtype } from '../../lib/accounts';
import { parseMoney } from '../../lib/numbers';
import { useRun } from '../../lib/useRun';
import type { AccountService } from './accountService';
import { BankSelect, Swatches } from './NewAccountDialog';

export const PATRIMONY_NOTE =
  'O saldo desta subconta será contabilizado como Patrimônio, não como Saldo disponível.';

export function SubAccountDialog({
  parent,
  service,
  onClose,
}: {
  parent: Account;
  service: AccountService;
  onClose: () => void;
}) {
  const [name, setName] = useState('');
  const [subtype, setSubtype] = useState('savings');
  const [bank, setBank] = useState(parent.bank_slug ?? '');
  const [balance, setBalance] = useState('0');
  const [color, setColor] = useState(parent.color || '#a3e635');
  const { busy, error, setError, run } = useRun();

  const submit = async () => {
    if (!name.trim()) return setError('Nome é obrigatório');
    const cents = parseMoney(balance);
    if (cents === null) return setError('Saldo inicial invalido');
    const initial = cents / 100;
    await run(async () => {
      await service.createSub({
        parentId: parent.id,
        name: name.trim(),
        accountSubtype: subtype,
        bankSlug: bank || null,
        initialBalance: initial,
        color,
      });
      onClose();
    });
  };

  return (
    <Modal title="Nova subconta" subtitle={`Vinculada a ${parent.name}`} onClose={onClose} testId="sub-account-dialog">
      <ModalForm onSubmit={submit}>
        <TextField
          label="Nome da subconta"
          name="name"
          autoFocus
          placeholder="Ex: Reserva, Capitalização..."
          value={name}
          onChange={setName}
        />
        <SelectField label="Tipo" name="subtype" value={subtype} onChange={setSubtype}>
          <option value="savings">Poupança</option>
          <option value="capitalization">Capitalização</option>
          <option value="quota">Cotas/Consórcio</option>
        </SelectField>
        {patrimonySubtype(subtype) && <p className="hint">{PATRIMONY_NOTE}</p>}
        <label className="field">
          Banco
          <BankSelect value={bank} onChange={setBank} />
        </label>
        <MoneyField label="Saldo inicial (R$)" name="balance" value={balance} onChange={setBalance} />
        <div className="field">
          Cor
          <Swatches value={color} onChange={setColor} />
        </div>
        <ErrorBox text={error} />
        <FormActions
          onCancel={onClose}
          busy={busy}
          submitText={busy ? 'Criando...' : 'Criar subconta'}
          testId="sub-account-submit"
        />
      </ModalForm>
    </Modal>
  );
}
