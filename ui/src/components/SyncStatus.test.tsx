import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createRecordingCloudCopy, installCloudCopy } from '../services/cloudCopy';
import { createLocalStore } from '../services/local/localStore';
import { SyncEngine } from '../services/sync/engine';
import { createFakeBridge } from '../test/fakeBridge';
import type { CloudCopy, SyncState } from '../services/cloudCopy';
import { SyncStatusRow } from './SyncStatus';

function fakeEngine(initial: SyncState) {
  let state = initial;
  const listeners = new Set<(s: SyncState) => void>();
  const copy: CloudCopy = {
    ...createRecordingCloudCopy(),
    syncState: () => state,
    subscribeSync: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
  };
  return {
    copy,
    set(next: Partial<SyncState>) {
      state = { ...state, ...next };
      act(() => listeners.forEach((l) => l(state)));
    },
  };
}

afterEach(() => {
  installCloudCopy(createRecordingCloudCopy());
});

describe('the synchronisation status', () => {
  it('shows only while synchronisation is on, and follows the engine', () => {
    const engine = fakeEngine({ cloud: true, syncEnabled: false, syncStatus: 'idle', lastSyncedAt: null, saving: false });
    installCloudCopy(engine.copy);
    render(<SyncStatusRow />);
    expect(screen.queryByTestId('sync-status')).toBeNull();

    engine.set({ syncEnabled: true, syncStatus: 'syncing' });
    expect(screen.getByTestId('sync-status').textContent).toBe(
      'Sincronizando...Última sincronização: Sincronizando...',
    );

    engine.set({ syncStatus: 'idle', lastSyncedAt: new Date(2026, 2, 10, 12, 5).toISOString() });
    expect(screen.getByTestId('sync-status').textContent).toMatch(
      /^SincronizadoÚltima sincronização: 10\/03\/2026,? 12:05$/,
    );

    engine.set({ syncStatus: 'error' });
    expect(screen.getByTestId('sync-status').textContent).toBe(
      'Erro na sincronizaçãoÚltima sincronização: Erro na sincronização',
    );
  });

  it('follows the real engine', async () => {
    const store = createLocalStore();
    await store.setDocument('users/u1', { syncEnabled: true });
    const bridge = createFakeBridge();
    const engine = new SyncEngine({ store, invoke: (c, a) => bridge.invoke(c, a) });
    window.localStorage.setItem('morva_sync_done_u1', '1');
    installCloudCopy(engine);
    render(<SyncStatusRow />);
    expect(screen.queryByTestId('sync-status')).toBeNull();
    await act(async () => {
      engine.setUser({ uid: 'u1', email: null, displayName: null, photoURL: null });
      await engine.switchRead;
      await engine.pulled();
    });
    expect(screen.getByTestId('sync-status').textContent).toMatch(/^SincronizadoÚltima sincronização: \d\d\/\d\d\/\d{4}/);
  });

  it('reads as off with a copy that has no engine', () => {
    render(<SyncStatusRow />);
    expect(screen.queryByTestId('sync-status')).toBeNull();
  });
});
