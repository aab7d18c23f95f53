import { describe, expect, it } from 'vitest';
import type { SyncState } from './engine';
import { lastSyncText } from './syncLabels';

const at = (syncStatus: SyncState['syncStatus'], lastSyncedAt: string | null): SyncState => ({
  cloud: true,
  syncEnabled: true,
  syncStatus,
  lastSyncedAt,
  saving: false,
});

describe('the last synchronisation line', () => {
  it.each([
    [at('idle', null), 'Nunca sincronizado'],
    [at('idle', 'não é data'), 'Nunca sincronizado'],
    [at('syncing', '2026-03-10T15:07:00Z'), 'Sincronizando...'],
    [at('error', '2026-03-10T15:07:00Z'), 'Erro na sincronização'],
    // Shown in local time.
    [at('idle', new Date(2026, 2, 10, 0, 7).toISOString()), '10/03/2026 00:07'],
    [at('idle', new Date(2025, 11, 31, 23, 59).toISOString()), '31/12/2025 23:59'],
  ])('%j shows %s', (state, text) => {
    expect(lastSyncText(state).replace(', ', ' ')).toBe(text);
  });
});
