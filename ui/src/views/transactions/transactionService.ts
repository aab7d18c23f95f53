// The writers of bank transactions, each followed by what the cloud copy
// must learn: the rows written, and the linked rows a change took along.
// Every screen and dialog that writes a transaction goes through here.
import type { TxRow } from '../../lib/ledger';
import { invoke } from '../../services';
import { cloudCopy, cloudCopyActive, uploadRows } from '../../services/cloudCopy';
import type {
  ConvertTransactionToRecurrentInput,
  CreateTransactionInput,
  RecurrentTransactionInput,
  Transaction,
  UpdateRecurrentTransactionInput,
  UpdateTransactionInput,
} from '../../services/contract';

export type DeleteMode = 'single' | 'future' | 'all';

// The rows linked to a row (its transfer partner, its payment credit); a
// failed read counts as none.
export async function linkedRows(id: string): Promise<Transaction[]> {
  try {
    const rows = await invoke('get_linked_transactions', { id });
    return Array.isArray(rows) ? rows : [];
  } catch {
    return [];
  }
}

function removeRows(ids: Iterable<string>): void {
  const seen = new Set<string>();
  for (const id of ids) {
    if (seen.has(id)) continue;
    seen.add(id);
    cloudCopy().remove('transactions', id);
  }
}

// After a series edit or conversion: every row named like the edited one.
function reuploadSeries(description: string): void {
  if (!cloudCopyActive()) return;
  void invoke('get_transactions', { limit: 100000 }).then(
    (rows) =>
      uploadRows(
        (Array.isArray(rows) ? rows : []).filter(
          (r) => r.description === description || (r.description ?? '').startsWith(description + ' '),
        ),
      ),
    () => undefined,
  );
}

// The loaded rows a delete takes away from the cloud copy besides the linked
// rows: the row, or the members of its series the mode reaches.
export function scopeIds(row: TxRow, mode: DeleteMode, loaded: readonly TxRow[]): string[] {
  if (!row.recurrence_group_id || mode === 'single') return [row.id];
  const members = loaded.filter(
    (r) => r.recurrence_group_id === row.recurrence_group_id && (mode === 'all' || r.date >= row.date),
  );
  return members.length ? members.map((r) => r.id) : [row.id];
}

// One row (a transfer's receiving row comes back through the repair).
export async function createTransaction(input: CreateTransactionInput): Promise<Transaction> {
  const row = await invoke('create_transaction', { input });
  cloudCopy().upload('transactions', row.id, row);
  return row;
}

export async function createSeries(input: RecurrentTransactionInput): Promise<void> {
  const rows = await invoke('create_transaction_recurrent', { input });
  uploadRows(Array.isArray(rows) ? rows : []);
}

// A plain row: its linked rows before and after tell the cloud copy which
// partner rows changed and which went away.
export async function updateTransaction(record: UpdateTransactionInput): Promise<void> {
  const before = await linkedRows(record.id);
  await invoke('update_transaction', { input: record });
  const after = await linkedRows(record.id);
  uploadRows(after);
  const now = new Set(after.map((r) => r.id));
  removeRows(before.filter((r) => !now.has(r.id)).map((r) => r.id));
}

export async function updateSeries(input: UpdateRecurrentTransactionInput): Promise<void> {
  await invoke('update_recurrent_transaction', { input });
  reuploadSeries(input.description);
}

export async function convertToSeries(input: ConvertTransactionToRecurrentInput): Promise<void> {
  await invoke('convert_transaction_to_recurrent', { input });
  reuploadSeries(input.description);
}

// A row alone, or with the part of its series that `mode` reaches.
export async function deleteTransaction(row: TxRow, mode: DeleteMode, loaded: readonly TxRow[]): Promise<void> {
  const linked = await linkedRows(row.id);
  const groupId = row.recurrence_group_id;
  if (groupId) await invoke('delete_transaction_group', { id: row.id, groupId, mode });
  else await invoke('delete_transaction', { id: row.id });
  removeRows([...linked.map((r) => r.id), ...scopeIds(row, groupId ? mode : 'single', loaded)]);
}

// Several rows in order; the first failure stops the loop and is thrown, the
// rows deleted before it stay deleted.
export async function deleteTransactions(ids: readonly string[]): Promise<void> {
  for (const id of ids) {
    const linked = await linkedRows(id);
    await invoke('delete_transaction', { id });
    removeRows([id, ...linked.map((r) => r.id)]);
  }
}
