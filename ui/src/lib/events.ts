import { useEffect, useRef, useState } from 'react';

export const SYNC_PULLED_EVENT = 'morva:sync-pulled';
export const NEW_TRANSACTION_EVENT = 'quendal:new-transaction';
export const FOCUS_TRANSACTION_SEARCH_EVENT = 'quendal:focus-transaction-search';

export interface SyncPulledDetail {
  collection?: string;
}

export function dispatchSyncPulled(collection?: string): void {
  const detail: SyncPulledDetail | undefined = collection ? { collection } : undefined;
  window.dispatchEvent(new CustomEvent(SYNC_PULLED_EVENT, { detail }));
}

// Whether a data view showing `collections` reloads for this event: always
// when the event names no collection.
export function syncPulledConcerns(event: Event, collections: readonly string[]): boolean {
  const detail = (event as CustomEvent<SyncPulledDetail | null | undefined>).detail;
  const name = detail && typeof detail === 'object' ? detail.collection : undefined;
  return !name || collections.includes(name);
}

// Reloads a data view when the cloud copy (or a payment dialog) reports new data.
export function useSyncPulled(collections: readonly string[], reload: () => void): void {
  const reloadRef = useRef(reload);
  reloadRef.current = reload;
  const key = collections.join('|');
  useEffect(() => {
    const list = key.split('|').filter(Boolean);
    const onPulled = (e: Event) => {
      if (syncPulledConcerns(e, list)) reloadRef.current();
    };
    window.addEventListener(SYNC_PULLED_EVENT, onPulled);
    return () => window.removeEventListener(SYNC_PULLED_EVENT, onPulled);
  }, [key]);
}

// Raised after each command of the user's own that changed the records
// (detail: the command's name), so the reminders can be looked at again.
export const DATA_WRITTEN_EVENT = 'morva:data-written';

// Commands that only read, or that touch no record a reminder is made of
// (the reminders themselves, the profile, the sign-in, the window).
const READ_ONLY_PREFIXES = ['get_', 'list_', 'parse_', 'conciliate_', 'plugin:'];
const NOT_RECORDS = new Set([
  'run_notification_scan',
  'mark_notification_delivered',
  'mark_notification_read',
  'snooze_notification',
  'dismiss_notification',
  'update_notification_preferences',
  'create_usuario',
  'update_usuario',
  'marcar_email_enviado',
  'cancel_google_oauth_server',
]);

export function changesRecords(cmd: string): boolean {
  return !NOT_RECORDS.has(cmd) && !READ_ONLY_PREFIXES.some((p) => cmd.startsWith(p));
}

export function dispatchDataWritten(cmd: string): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(DATA_WRITTEN_EVENT, { detail: { cmd } }));
}

// Raised by the shell when a download (an export) has been written, with
// its path, or has failed, with the reason.
export const DOWNLOAD_FINISHED_EVENT = 'morva://download-finished';

export interface DownloadFinished {
  path?: string;
  error?: string;
}

// The text telling where the last download went, for the screen to show.
export function useDownloadNotice(): string | null {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    const on = (e: Event) => {
      const d = (e as CustomEvent<DownloadFinished | null>).detail;
      if (d?.path) setText(`Arquivo salvo em ${d.path}`);
      else if (d?.error) setText(`Não foi possível salvar o arquivo: ${d.error}`);
    };
    window.addEventListener(DOWNLOAD_FINISHED_EVENT, on);
    return () => window.removeEventListener(DOWNLOAD_FINISHED_EVENT, on);
  }, []);
  return text;
}
