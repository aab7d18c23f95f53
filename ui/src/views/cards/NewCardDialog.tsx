import { useEffect, useState } from 'react';
import { ClampedNumberInput } from '../../components/ClampedNumberInput';
import { ErrorBox } from '../../components/ErrorBox';
import { FormActions, ModalForm, MoneyField, Options, SelectField, TextField } from '../../components/FormFields';
import { Modal } from '../../components/Modal';
import { CARD_BRANDS, clampDay, isCardType, normaliseAccounts } from '../../lib/accounts';
import type { Account } from '../../lib/accounts';
import { formatCents } from '../../lib/format';
import { parseMoney } from '../../lib/numbers';
import { useRun } from '../../lib/useRun';
import { invoke } from '../../services';
import { cloudCopy } from '../../services/cloudCopy';
import { BankSelect, Swatches } from '../accounts/NewAccountDialog';
import type { Card } from '../../services/contract';

export function NewCardDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (card: Card) => void }) {
  const [name, setName] = useState('');
  const [bank, setBank] = useState('');
  const [brand, setBrand] = useState('visa');
  const [lastFour, setLastFour] = useState('');
  const [limit, setLimit] = useState('0');
  const [closingDay, setClosingDay] = useState(1);
  const [dueDay, setDueDay] = useState(10);
  const [linked, setLinked] = useState('');
  const [color, setColor] = useState('#a3e635');
  const [accounts, setAccounts] = useState<Account[]>([]);
  const { busy, error, setError, run } = useRun();

  useEffect(() => {
    invoke('get_accounts')
      .then((raw) => setAccounts(normaliseAccounts(Array.isArray(raw) ? raw : []).filter((a) => !isCardType(a))))
      .catch(() => setAccounts([]));
  }, []);

  const submit = () => {
    if (!name.trim()) return setError('Nome é obrigatório');
    const cents = parseMoney(limit);
    if (cents === null || cents < 0) return setError('Limite inválido');
    void run(async () => {
      const card = await invoke('create_card', {
        input: {
          name: name.trim(),
          last_four: lastFour.trim() || null,
          brand,
          color,
          credit_limit_cents: cents,
          closing_day: closingDay,
          due_day: dueDay,
          linked_account_id: linked || null,
          bank_slug: bank || null,
        },
      });
      cloudCopy().upload('cards', card.id, card as unknown as Record<string, unknown>);
      onCreated(card);
    });
  };

  return (
    <Modal title="Novo cartao" subtitle="Dados do cartao e vencimento da fatura" label="Novo cartao" onClose={onClose} testId="new-card-dialog">
      <ModalForm onSubmit={submit}>
        <TextField label="Nome do cartao" name="name" placeholder="Ex: Sicredi Gold" autoFocus value={name} onChange={setName} />
        <label className="field">
          Banco
          <BankSelect value={bank} onChange={setBank} />
        </label>
        <div className="form-grid">
          <SelectField label="Bandeira" name="brand" value={brand} onChange={setBrand}>
            <Options list={CARD_BRANDS} />
          </SelectField>
          <TextField
            label="Final"
            name="lastFour"
            inputMode="numeric"
            placeholder="1234"
            value={lastFour}
            onChange={(v) => setLastFour(v.replace(/\D/g, '').slice(0, 4))}
          />
        </div>
        <div className="form-grid">
          <MoneyField label="Limite (R$)" name="limit" placeholder="0" value={limit} onChange={setLimit} />
          <label className="field">
            Fecha
            <ClampedNumberInput name="closingDay" min={1} max={31} value={closingDay} clamp={clampDay} onChange={setClosingDay} />
          </label>
          <label className="field">
            Vence
            <ClampedNumberInput name="dueDay" min={1} max={31} value={dueDay} clamp={clampDay} onChange={setDueDay} />
          </label>
        </div>
        <SelectField label="Conta debitada ao pagar" name="linked" value={linked} onChange={setLinked}>
          <option value="">Nenhuma</option>
          {accounts.map((a) => (
            <option key={a.id} value={a.id}>
              {a.name} — {formatCents(a.balance_cents)}
            </option>
          ))}
        </SelectField>
        <div className="field">
          Cor
          <Swatches value={color} onChange={setColor} />
        </div>
        <ErrorBox text={error} />
        <FormActions onCancel={onClose} busy={busy} submitText={busy ? 'Criando...' : 'Criar cartao'} testId="create-card" />
      </ModalForm>
    </Modal>
  );
}
