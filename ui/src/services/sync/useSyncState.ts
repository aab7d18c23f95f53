import { useSyncExternalStore } from 'react';
import { cloudCopy } from '../cloudCopy';
import type { SyncState } from './engine';

const OFF: SyncState = { cloud: false, syncEnabled: false, syncStatus: 'idle', lastSyncedAt: null, saving: false };
const none = () => () => undefined;

// The switch, the status and the last sync time, for the synchronisation
// page and the sidebar's status dot; a copy with no engine reads as off.
export function useSyncState(): SyncState {
  return useSyncExternalStore(
    (onChange) => {
      const copy = cloudCopy();
      return copy.subscribeSync ? copy.subscribeSync(onChange) : none();
    },
    () => cloudCopy().syncState?.() ?? OFF,
  );
}
