import { useEffect, useState } from 'react';
import { DateField, SelectField } from '../../components/FormFields';
import { normaliseAccounts } from '../../lib/accounts';
import type { Account } from '../../lib/accounts';
import { dispatchSyncPulled } from '../../lib/events';
import { formatCents, formatDate } from '../../lib/format';
import { invoke } from '../../services';
import { uploadRows } from '../../services/cloudCopy';
import type { TransferCandidate } from '../../services/contract';

const DEBIT_TYPES = ['checking', 'savings', 'digital', 'cash'];


// A card credit paid from a bank account: the existing bank row it matches,
// or a new debit to write. Both entry dialogs hold one.
export interface CreditLinkState {
  ticked: boolean;
  account: string;
  candidate: string;
  createNew: boolean;
  debitDate: string;
  candidates: TransferCandidate[];
}

// Writes the bank row that paid the saved credit: the chosen one, or a new
// debit on the chosen day. The credit already lowers its invoice, so the
// backend never counts that row as a payment of the invoice too.
export async function saveCreditLink(state: CreditLinkState, cardTransactionId: string) {
  const transactionId = state.createNew ? null : state.candidate || null;
  const accountId = state.createNew && state.account ? state.account : null;
  if (!transactionId && !accountId) return;
  const row = await invoke('link_card_credit_payment', {
    cardTransactionId,
    transactionId,
    accountId,
    date: accountId ? state.debitDate : null,
  });
  if (row?.id) uploadRows([row]);
  dispatchSyncPulled('card_invoices');
}

export function useCreditLink(preferredAccount: string | null, amountCents: number, purchaseDate: string) {
  const [accounts, setAccounts] = useState<Account[]>([]);
  const [state, setState] = useState<CreditLinkState>({
    ticked: false,
    account: '',
    candidate: '',
    createNew: false,
    debitDate: purchaseDate,
    candidates: [],
  });
  const [searching, setSearching] = useState(false);
  const patch = (p: Partial<CreditLinkState>) => setState((s) => ({ ...s, ...p }));

  useEffect(() => {
    invoke('get_accounts')
      .then((raw) => {
        const list = normaliseAccounts(Array.isArray(raw) ? raw : []).filter(
          (a) => (a.is_active === undefined || a.is_active === null || !!a.is_active) && DEBIT_TYPES.includes(a.type),
        );
        setAccounts(list);
        patch({ account: list.find((a) => a.id === preferredAccount)?.id ?? list[0]?.id ?? '' });
      })
      .catch(() => setAccounts([]));
  }, [preferredAccount]);

  useEffect(() => {
    if (!state.ticked || !state.account || amountCents <= 0) {
      patch({ candidates: [], candidate: '' });
      return;
    }
    let live = true;
    setSearching(true);
    invoke('list_transfer_candidates', { accountId: state.account, amountCents, date: null, excludeId: null })
      .then((got) => {
        if (!live) return;
        const list = Array.isArray(got) ? got : [];
        setState((s) => ({ ...s, candidates: list, candidate: s.createNew ? '' : (list[0]?.id ?? '') }));
      })
      .catch(() => live && patch({ candidates: [], candidate: '' }))
      .finally(() => live && setSearching(false));
    return () => {
      live = false;
    };
  }, [state.ticked, state.account, amountCents]);

  return { state, patch, accounts, searching };
}

export function CreditLinkBox({
  link,
  amountCents,
  onPickDescription,
}: {
  link: ReturnType<typeof useCreditLink>;
  amountCents: number;
  onPickDescription: (d: string) => void;
}) {
  const { state, patch, accounts, searching } = link;
  return (
    <fieldset className="form-section credit-link" data-testid="credit-link">
      <label className="check-line">
        <input type="checkbox" name="linkPayment" checked={state.ticked} onChange={(e) => patch({ ticked: e.target.checked, createNew: false })} />
        <span>
          <strong>Pagamento / Conciliação</strong>
          <small>Vincule ou crie um débito na conta corrente correspondente ao pagamento.</small>
        </span>
      </label>
      {state.ticked && (
        <>
          <SelectField
            label="Conta de débito"
            name="debitAccount"
            value={state.account}
            onChange={(v) => patch({ account: v, candidate: '', createNew: false })}
          >
            {accounts.length === 0 && <option value="">Nenhuma conta disponível</option>}
            {accounts.map((a) => (
              <option key={a.id} value={a.id}>
                {a.name}
              </option>
            ))}
          </SelectField>
          <p className="field-title">Lançamentos na conta — {formatCents(amountCents)}</p>
          {amountCents <= 0 ? (
            <p className="hint">Informe o valor da compra para buscar lançamentos.</p>
          ) : searching ? (
            <p className="hint"> Buscando lançamentos...</p>
          ) : (
            <div className="candidate-list" role="listbox" aria-label="Lançamentos na conta">
              {state.candidates.map((c) => (
                <button
                  key={c.id}
                  type="button"
                  role="option"
                  aria-selected={!state.createNew && state.candidate === c.id}
                  className={!state.createNew && state.candidate === c.id ? 'candidate selected' : 'candidate'}
                  onClick={() => {
                    patch({ candidate: c.id, createNew: false });
                    onPickDescription(c.description);
                  }}
                >
                  <span>
                    <strong>{c.description}</strong>
                    <small>
                      {formatDate(c.date)} · {c.account_name ?? 'Conta'}
                    </small>
                  </span>
                  <span>{formatCents(Math.abs(c.amount_cents))}</span>
                </button>
              ))}
              <button
                type="button"
                className={state.createNew ? 'candidate selected' : 'candidate'}
                aria-selected={state.createNew}
                role="option"
                onClick={() => patch({ createNew: true, candidate: '' })}
              >
                {state.candidates.length === 0 ? 'Nenhum lançamento encontrado — criar novo débito' : 'Criar novo débito na conta'}
              </button>
            </div>
          )}
          {state.createNew && (
            <DateField label="Data do débito na conta corrente" name="debitDate" value={state.debitDate} onChange={(d) => patch({ debitDate: d })} />
          )}
        </>
      )}
    </fieldset>
  );
}
