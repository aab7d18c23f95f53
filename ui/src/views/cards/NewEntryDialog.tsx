import { useState } from 'react';
import { ErrorBox } from '../../components/ErrorBox';
import { DateField, FormActions, ModalForm, MoneyField, SelectField, TextField } from '../../components/FormFields';
import { CategorySelect, KindButtons, NotesField, useCardCategories } from './EntryFields';
import type { EntryKind as Kind } from './EntryFields';
import { Modal } from '../../components/Modal';
import {
  FREQUENCIES,
  addMonths,
  clampInstallments,
  invoiceMonthFor,
  monthAbbr,
  recurringCount,
  recurringInputs,
  splitInstallments,
} from '../../lib/cards';
import { dateError } from '../../lib/dateInput';
import { formatCents, formatMonth, localToday } from '../../lib/format';
import { parseMoney } from '../../lib/numbers';
import { useRun } from '../../lib/useRun';
import { CreditLinkBox, saveCreditLink, useCreditLink } from './CreditLink';
import { MonthStepper } from './MonthStepper';
import { invoke } from '../../services';

type Mode = 'single' | 'installments' | 'recurring';

// The preview line of an installment purchase.
export function installmentPreview(totalCents: number, n: number, start: number): string {
  const s = splitInstallments(totalCents, n);
  const head = start > 1 ? `Cria parcelas ${start}–${n}; anteriores consideradas pagas` : `Cria ${n} lançamentos com centavos equilibrados`;
  return s.first > s.rest ? `${head} · 1ª com ${formatCents(s.first - s.rest)} a mais` : head;
}

// "jan/27": a target month in the recurring preview.
const shortMonth = (m: string) => `${monthAbbr(m)}/${m.slice(2, 4)}`;

export function NewEntryDialog({
  cardId,
  closingDay,
  linkedAccountId,
  onClose,
  onSaved,
}: {
  cardId: string;
  closingDay: number;
  linkedAccountId: string | null;
  onClose: () => void;
  onSaved: () => void;
}) {
  const [kind, setKind] = useState<Kind>('expense');
  const [mode, setMode] = useState<Mode>('single');
  const [amount, setAmount] = useState('');
  const [description, setDescription] = useState('');
  const [date, setDate] = useState(localToday);
  const [category, setCategory] = useState('Outros');
  // The invoice still open on the purchase date, unless chosen by hand.
  const [target, setTarget] = useState(() => invoiceMonthFor(date, closingDay));
  const [targetByHand, setTargetByHand] = useState(false);
  const [perInstallment, setPerInstallment] = useState(false);
  const [total, setTotal] = useState(2);
  const [totalText, setTotalText] = useState('2');
  const [start, setStart] = useState(1);
  const [notes, setNotes] = useState('');
  const [frequency, setFrequency] = useState(1);
  const categories = useCardCategories();
  const { busy, error, setError, run } = useRun();

  const cents = parseMoney(amount);
  const value = cents !== null && cents > 0 ? cents : 0;
  const installmentTotal = perInstallment ? value * total : value;
  const link = useCreditLink(linkedAccountId, kind === 'credit' ? value : 0, date);
  const charges = recurringCount(frequency);

  const chooseKind = (k: Kind) => {
    setKind(k);
    if (k === 'credit') {
      setCategory('Adiantamento');
      setMode('single');
    } else {
      setCategory('Outros');
      link.patch({ ticked: false, candidate: '', createNew: false });
    }
  };
  const setInstallments = (text: string) => {
    setTotalText(text);
    const n = clampInstallments(text);
    setTotal(n);
    if (start > n) setStart(n);
  };

  const submit = () => {
    if (!description.trim()) return setError('Descrição obrigatória');
    if (cents === null || cents <= 0) return setError('Valor inválido');
    const dErr = dateError(date);
    if (dErr) return setError(dErr);
    const installments = kind === 'expense' && mode === 'installments';
    const linked = kind === 'credit' && link.state.ticked;
    const linkTo = linked && !link.state.createNew ? link.state.candidate : '';
    const newDebit = linked && link.state.createNew && !!link.state.account;
    if (newDebit) {
      const e = dateError(link.state.debitDate);
      if (e) return setError(e);
    }
    if (kind === 'expense' && mode === 'recurring') {
      void run(async () => {
        const base = {
          card_id: cardId,
          description: description.trim(),
          category: category || 'Outros',
          amount_cents: cents,
          date,
          target_invoice_month: target,
          ...(notes.trim() ? { notes: notes.trim() } : {}),
        };
        await invoke('create_card_transactions_batch', { inputs: recurringInputs(base, frequency) });
        onSaved();
      });
      return;
    }
    void run(async () => {
      const written = await invoke('create_card_transaction', {
        input: {
          card_id: cardId,
          description: description.trim(),
          category: category || (kind === 'credit' ? 'Estorno' : 'Outros'),
          amount_cents: kind === 'credit' ? -cents : installments ? installmentTotal : cents,
          date,
          target_invoice_month: target,
          ...(installments ? { installment_total: total } : {}),
          ...(installments && start > 1 ? { installment_current: start } : {}),
          status: linked ? 'reconciled' : 'pending',
          ...(notes.trim() ? { notes: notes.trim() } : {}),
        },
      });
      // The entry stays even when linking the payment fails: the error shows here.
      if ((linkTo || newDebit) && written?.[0]) await saveCreditLink(link.state, written[0]);
      onSaved();
    });
  };

  const recurring = kind === 'expense' && mode === 'recurring';
  const submitText = busy
    ? recurring
      ? 'Criando lançamentos...'
      : 'Salvando...'
    : kind === 'credit'
      ? 'Lançar crédito'
      : mode === 'installments'
        ? `Parcelar ${total}x`
        : recurring
          ? `Criar ${charges} ${charges === 1 ? 'lançamento' : 'lançamentos'}`
          : 'Salvar';
  const split = splitInstallments(installmentTotal, total);

  return (
    <Modal
      title={kind === 'credit' ? 'Novo crédito' : recurring ? 'Nova despesa recorrente' : 'Nova despesa'}
      subtitle="Lançamento no cartão"
      onClose={onClose}
      testId="new-entry-dialog"
    >
      <ModalForm onSubmit={submit}>
        <KindButtons kind={kind} onChange={chooseKind} />
        <MoneyField label="Valor (R$)" name="amount" autoFocus value={amount} onChange={setAmount} />
        <p className="hint">
          {kind === 'credit'
            ? 'Estorno, desconto ou pagamento antecipado — reduz o total da fatura'
            : recurring
              ? `Valor por mês · ${charges}× nos próximos 12 meses`
              : 'Será lançado como despesa na fatura'}
        </p>
        <TextField
          label="Descrição"
          name="description"
          placeholder={kind === 'credit' ? 'Ex: Estorno iFood, Desconto anuidade...' : 'Ex: Netflix, iFood, Mercado Livre...'}
          value={description}
          onChange={setDescription}
        />
        <div className="form-grid">
          <DateField
            label="Data da compra"
            name="date"
            value={date}
            onChange={(d) => {
              setDate(d);
              link.patch({ debitDate: d });
              if (!targetByHand && /^\d{4}-\d{2}-\d{2}$/.test(d)) setTarget(invoiceMonthFor(d, closingDay));
            }}
          />
          <div className="field">
            <MonthStepper
              label="Fatura de destino"
              name="target"
              value={target}
              onChange={(m) => {
                setTarget(m);
                setTargetByHand(true);
              }}
            />
            {targetByHand && target !== date.slice(0, 7) && <small>≠ mês da compra</small>}
          </div>
        </div>
        {targetByHand && (
          <p className="hint">
            {recurring ? `Primeiro lançamento na fatura de ${formatMonth(target)}` : `O lançamento entrará na fatura de ${formatMonth(target)}`}
          </p>
        )}
        <CategorySelect kind={kind} value={category} onChange={setCategory} categories={categories} />
        {kind === 'expense' && (
          <div className="segmented" role="group" aria-label="Modo">
            {(
              [
                ['single', 'Único'],
                ['installments', 'Parcelado'],
                ['recurring', 'Recorrente'],
              ] as const
            ).map(([m, l]) => (
              <button
                key={m}
                type="button"
                className={mode === m ? 'chip active' : 'chip'}
                onClick={() => {
                  setMode(m);
                  if (m !== 'installments') {
                    setPerInstallment(false);
                    setStart(1);
                  }
                }}
              >
                {l}
              </button>
            ))}
          </div>
        )}
        {kind === 'expense' && mode === 'installments' && (
          <fieldset className="form-section">
            <div className="segmented" role="group" aria-label="Valor informado">
              <button type="button" className={!perInstallment ? 'chip active' : 'chip'} onClick={() => setPerInstallment(false)}>
                Valor da compra
              </button>
              <button type="button" className={perInstallment ? 'chip active' : 'chip'} onClick={() => setPerInstallment(true)}>
                Valor da parcela
              </button>
            </div>
            <div className="form-grid">
              <label className="field">
                Total de parcelas
                <input
                  type="number"
                  name="installments"
                  min={2}
                  max={48}
                  value={totalText}
                  onChange={(e) => setInstallments(e.target.value)}
                  onBlur={() => setTotalText(String(total))}
                />
              </label>
              <label className="field">
                A partir da parcela
                <input
                  type="number"
                  name="start"
                  min={1}
                  max={total}
                  value={start}
                  onChange={(e) => {
                    const n = Math.trunc(Number(e.target.value));
                    setStart(Number.isFinite(n) ? Math.min(total, Math.max(1, n)) : 1);
                  }}
                />
              </label>
            </div>
            {installmentTotal > 0 && (
              <div className="installment-preview" data-testid="installment-preview">
                <span>Total {formatCents(split.total)}</span>
                <span>1ª parcela {formatCents(split.first)}</span>
                <span>
                  2ª a {total}ª {formatCents(split.rest)}
                </span>
                <small>{installmentPreview(installmentTotal, total, start)}</small>
              </div>
            )}
          </fieldset>
        )}
        {recurring && (
          <fieldset className="form-section" data-testid="recurring">
            <p className="field-title">Cobrança recorrente</p>
            <p className="hint">Assinatura, mensalidade ou gasto fixo periódico</p>
            <SelectField label="Frequência de cobrança" name="frequency" value={String(frequency)} onChange={(v) => setFrequency(Number(v))}>
              {FREQUENCIES.map(([m, l]) => (
                <option key={m} value={m}>
                  {l}
                </option>
              ))}
            </SelectField>
            {value > 0 && (
              <p className="installment-preview" data-testid="recurring-preview">
                <span>{charges}×</span>
                <span>
                  {formatCents(value)} · {shortMonth(target)} até {shortMonth(addMonths(target, (charges - 1) * frequency))}
                </span>
                <span>{formatCents(value * charges)}</span>
              </p>
            )}
            <p className="hint">
              Cada cobrança entra como <b>pendente</b> e só compromete o limite quando a data chega — ou ao conciliar manualmente. O saldo da fatura
              inclui todas as recorrências; o limite disponível só desconta as já vencidas.
            </p>
          </fieldset>
        )}
        {kind === 'credit' && <CreditLinkBox link={link} amountCents={value} onPickDescription={setDescription} />}
        <NotesField value={notes} onChange={setNotes} placeholder="Detalhes adicionais..." />
        <p className="entry-preview">
          {kind === 'credit' ? '+' : '−'}{' '}
          {formatCents(kind === 'expense' && mode === 'installments' ? installmentTotal : recurring ? value * charges : value)}
        </p>
        <ErrorBox text={error} />
        <FormActions onCancel={onClose} busy={busy} submitText={submitText} testId="save-entry" />
      </ModalForm>
    </Modal>
  );
}
