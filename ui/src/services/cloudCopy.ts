// What the screens hand to the cloud copy after their own changes (one
// record to upload, or one to remove), and the synchronisation controls of
// the profile panel and the sign-in gate. The app installs the sync engine
// here at start; tests install the recording copy, which keeps the requests
// in order and sends nothing anywhere.
import type { CloudCollection } from './sync/fieldMapping';
import type { SyncState, ToggleOutcome } from './sync/engine';

export type { CloudCollection } from './sync/fieldMapping';
export type { SyncState, SyncStatus, ToggleOutcome } from './sync/engine';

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
  // Display state of the synchronisation page and the sidebar's dot.
  state(): SyncState;
  subscribe(listener: (state: SyncState) => void): () => void;
  // The switch: saves it in the cloud, uploads everything when turned on,
  // and resolves with the notice to show (never rejects).
  setSyncEnabled(value: boolean): Promise<ToggleOutcome>;
  // The sign-in gate's pull of the cloud copy into the local database.
  signInPull(uid: string): Promise<void>;
  markSyncedNow(): void;
}

export interface CloudRequest {
  op: 'upload' | 'remove';
  collection: CloudCollection;
  id: string;
  fields?: Record<string, unknown>;
}

const OFF: SyncState = { syncEnabled: false, syncStatus: 'idle', lastSyncedAt: null, saving: false };

export function createRecordingCloudCopy(): CloudCopy & { requests: CloudRequest[] } {
  const requests: CloudRequest[] = [];
  return {
    requests,
    upload: (collection, id, fields) => void requests.push({ op: 'upload', collection, id, fields }),
    remove: (collection, id) => void requests.push({ op: 'remove', collection, id }),
    state: () => OFF,
    subscribe: () => () => undefined,
    setSyncEnabled: async () => ({ ok: false, notice: 'Erro: Sincronização indisponível' }),
    signInPull: async () => undefined,
    markSyncedNow: () => undefined,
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
