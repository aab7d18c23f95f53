// What the screens hand to the cloud copy after their own changes: one
// record to upload, or one to remove. Until the synchronisation engine is in
// place the local copy only records the requests, in order; nothing leaves
// the machine.
export type CloudCollection =
  | 'accounts'
  | 'cards'
  | 'card_invoices'
  | 'card_transactions'
  | 'categories'
  | 'transactions'
  | 'invoice_payments';

// What the sign-in gate and the profile panel ask of the synchronisation
// engine; a copy without them leaves the pull and the switch inert.
export interface CloudSyncControls {
  // Brings the local database up to date from the cloud copy at sign-in.
  pullOnSignIn?(uid: string): Promise<void>;
  syncEnabled?(): boolean;
  // Turns the switch; resolves to the success notice, rejects with the error.
  setSyncEnabled?(on: boolean): Promise<string>;
  syncStatus?(): 'idle' | 'syncing' | 'error';
  lastSyncedAt?(): Date | null;
}

export interface CloudCopy extends CloudSyncControls {
  upload(collection: CloudCollection, id: string, fields: Record<string, unknown>): void;
  remove(collection: CloudCollection, id: string): void;
}

export interface CloudRequest {
  op: 'upload' | 'remove';
  collection: CloudCollection;
  id: string;
  fields?: Record<string, unknown>;
}

export function createRecordingCloudCopy(): CloudCopy & { requests: CloudRequest[] } {
  const requests: CloudRequest[] = [];
  return {
    requests,
    upload: (collection, id, fields) => void requests.push({ op: 'upload', collection, id, fields }),
    remove: (collection, id) => void requests.push({ op: 'remove', collection, id }),
  };
}

let current: CloudCopy = createRecordingCloudCopy();

export function installCloudCopy(copy: CloudCopy): CloudCopy {
  current = copy;
  return copy;
}

export function cloudCopy(): CloudCopy {
  return current;
}

interface Identified {
  id: string;
}

export function uploadRows(rows: readonly Identified[], collection: CloudCollection = 'transactions'): void {
  const seen = new Set<string>();
  for (const r of rows) {
    if (!r || typeof r.id !== 'string' || seen.has(r.id)) continue;
    seen.add(r.id);
    current.upload(collection, r.id, r as unknown as Record<string, unknown>);
  }
}
