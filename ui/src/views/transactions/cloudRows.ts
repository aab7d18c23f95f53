// Reads that go with the transaction writers so that the cloud copy follows
// what changed.
import type { TxRow } from '../../lib/ledger';
import { invoke } from '../../services';
import { cloudCopy, uploadRows } from '../../services/cloudCopy';

interface Identified {
  id: string;
}

export async function linkedRows(id: string): Promise<Identified[]> {
  try {
    const rows = await invoke<Identified[]>('get_linked_transactions', { id });
    return Array.isArray(rows) ? rows : [];
  } catch {
    return [];
  }
}

export function removeRows(ids: Iterable<string>): void {
  const seen = new Set<string>();
  for (const id of ids) {
    if (seen.has(id)) continue;
    seen.add(id);
    cloudCopy().remove('transactions', id);
  }
}

// After a series edit or conversion: every row named like the edited one.
export function reuploadSeries(description: string): void {
  void invoke<(Identified & { description?: string })[]>('get_transactions', { limit: 100000 }).then(
    (rows) =>
      uploadRows(
        (Array.isArray(rows) ? rows : []).filter(
          (r) => r.description === description || (r.description ?? '').startsWith(description + ' '),
        ),
      ),
    () => undefined,
  );
}

export type DeleteMode = 'single' | 'future' | 'all';

// The loaded rows a delete takes away from the cloud copy besides the linked
// rows: the row, or the members of its series the mode reaches.
export function scopeIds(row: TxRow, mode: DeleteMode, loaded: readonly TxRow[]): string[] {
  if (!row.recurrence_group_id || mode === 'single') return [row.id];
  const members = loaded.filter(
    (r) => r.recurrence_group_id === row.recurrence_group_id && (mode === 'all' || r.date >= row.date),
  );
  return members.length ? members.map((r) => r.id) : [row.id];
}
