// What the screens hand to the cloud copy after their own changes (one
// record to upload, or one to remove), and what the sign-in gate and the
// profile panel ask of the synchronisation engine. The app installs the
// engine here at start; tests install the recording copy, which keeps the
// requests in order and sends nothing anywhere.
import type { CloudCollection } from './sync/fieldMapping';
import type { SyncState } from './sync/engine';

export type { CloudCollection } from './sync/fieldMapping';
export type { SyncState, SyncStatus } from './sync/engine';

// A copy without these leaves the pull and the switch inert.
export interface CloudSyncControls {
  // Brings the local database up to date from the cloud copy at sign-in.
  pullOnSignIn?(uid: string): Promise<void>;
  syncEnabled?(): boolean;
  // Turns the switch; resolves to the success notice, rejects with the error
  // (the switch is then back where it was).
  setSyncEnabled?(on: boolean): Promise<string>;
  // The switch, the status and the last sync time, for the synchronisation
  // page and the sidebar's dot.
  syncState?(): SyncState;
  subscribeSync?(listener: (state: SyncState) => void): () => void;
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
