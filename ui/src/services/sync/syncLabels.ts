// What the synchronisation page and the sidebar's dot say about the engine.
import type { SyncState, SyncStatus } from './engine';

export const SYNC_STATUS_LABEL: Record<SyncStatus, string> = {
  idle: 'Sincronizado',
  syncing: 'Sincronizando...',
  error: 'Erro na sincronização',
};

export const SYNC_STATUS_COLOR: Record<SyncStatus, string> = {
  idle: '#4ade80',
  syncing: '#facc15',
  error: '#f87171',
};

const SYNC_TIME = new Intl.DateTimeFormat('pt-BR', {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});

// dd/mm/aaaa hh:mm in local time, in pt-BR whatever the system's language.
export function formatSyncTime(iso: string): string | null {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : SYNC_TIME.format(d);
}

// The text after "Última sincronização: ".
export function lastSyncText(s: SyncState): string {
  if (s.syncStatus !== 'idle') return SYNC_STATUS_LABEL[s.syncStatus];
  return (s.lastSyncedAt && formatSyncTime(s.lastSyncedAt)) || 'Nunca sincronizado';
}

// The sidebar dot's state: none while synchronisation is off.
export function sidebarSyncStatus(s: SyncState): 'synced' | 'syncing' | 'error' | null {
  if (!s.syncEnabled) return null;
  return s.syncStatus === 'idle' ? 'synced' : s.syncStatus;
}
