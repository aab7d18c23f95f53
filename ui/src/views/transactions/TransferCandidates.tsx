import { formatCents, formatDate } from '../../lib/format';
import { isDateValue } from '../../lib/dateInput';
import { invoke } from '../../services';
import type { TransferCandidate } from '../../services/contract';

// The recorded transactions of an account a new transfer may take over as
// its other leg, for an amount and a date; none when the
// amount or the date is not there yet, or the read fails.
export async function transferCandidates(accountId: string, amountCents: number, date: string): Promise<TransferCandidate[]> {
  if (!accountId || amountCents <= 0 || !isDateValue(date)) return [];
  try {
    const list = await invoke('list_transfer_candidates', { accountId, amountCents, date, excludeId: null });
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

export function CandidateSelect({
  value,
  candidates,
  onFocus,
  onChange,
}: {
  value: string;
  candidates: readonly TransferCandidate[];
  onFocus: () => void;
  onChange: (id: string) => void;
}) {
  return (
    <select name="candidate" value={value} onFocus={onFocus} onChange={(e) => onChange(e.target.value)}>
      <option value="">Sem candidata selecionada</option>
      {candidates.map((c) => (
        <option key={c.id} value={c.id}>
          {`${formatDate(c.date)} - ${c.description} - ${formatCents(c.amount_cents)}`}
        </option>
      ))}
    </select>
  );
}
