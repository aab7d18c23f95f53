import { useSyncExternalStore } from 'react';
import { cloudCopy } from '../cloudCopy';
import type { SyncState } from './engine';

// The switch, the status and the last sync time, for the synchronisation
// page and the sidebar's status dot.
export function useSyncState(): SyncState {
  return useSyncExternalStore(
    (onChange) => cloudCopy().subscribe(onChange),
    () => cloudCopy().state(),
  );
}
