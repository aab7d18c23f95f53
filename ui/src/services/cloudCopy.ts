// What the screens hand to the cloud copy after their own changes (one
// record to upload, or one to remove), and what the sign-in gate and the
// profile panel ask of the synchronisation engine. The app installs the
// engine here at start; tests install the recording copy, which keeps the
// requests in order and sends nothing anywhere.
import { invoke } from './index';
import type { CloudCollection } from './sync/fieldMapping';
import type { SyncState } from './sync/engine';

export type { CloudCollection } from './sync/fieldMapping';
export type { SyncState, SyncStatus } from './sync/engine';

// A copy without these leaves the pull and the switch inert.
export interface CloudSyncControls {
  // Brings the local database up to date from the cloud copy at sign-in.
  pullOnSignIn?(uid: string): Promise<unknown>;
  syncEnabled?(): boolean;
  // Turns the switch; resolves to the success notice, rejects with the error
  // (the switch is then back where it was).
  setSyncEnabled?(on: boolean): Promise<string>;
  syncStatus?(): 'idle' | 'syncing' | 'error';
  lastSyncedAt?(): Date | null;
  // The switch, the status and the last sync time, for the synchronisation
  // page and the sidebar's dot.
  syncState?(): SyncState;
  subscribeSync?(listener: (state: SyncState) => void): () => void;
}

export interface CloudCopy extends CloudSyncControls {
  // `fields`: the record as a command answered it.
  upload(collection: CloudCollection, id: string, fields: object): void;
  remove(collection: CloudCollection, id: string): void;
}

export interface CloudRequest {
  op: 'upload' | 'remove';
  collection: CloudCollection;
  id: string;
  fields?: object;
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
    current.upload(collection, r.id, r);
  }
}

// Whether uploads go anywhere: the engine says so; a copy without a switch
// (the recording one) takes everything.
export function cloudCopyActive(): boolean {
  const copy = current;
  return copy.syncEnabled ? copy.syncEnabled() : true;
}

const rowsOf = (v: unknown): Identified[] => (Array.isArray(v) ? (v as Identified[]) : []);

// A card's records after any change on its detail or a card statement
// import: every invoice and every purchase of the card. Failed reads are
// left to the next change.
export async function uploadCardRecords(cardId: string): Promise<void> {
  if (!cloudCopyActive()) return;
  try {
    const [invoices, purchases] = await Promise.all([
      invoke('get_card_invoices', { cardId }),
      invoke('get_card_transactions', { cardId, referenceMonth: null }),
    ]);
    uploadRows(rowsOf(invoices), 'card_invoices');
    uploadRows(rowsOf(purchases), 'card_transactions');
  } catch {
    // the next change uploads them again
  }
}
