// What the synchronisation page says about the cloud copy: where the data
// is, and, while synchronisation is on, the status row.
import { SYNC_STATUS_COLOR, SYNC_STATUS_LABEL, lastSyncText } from '../services/sync/syncLabels';
import { useSyncState } from '../services/sync/useSyncState';
import './syncStatus.css';

export const SYNCED_INTRO = 'Dados sincronizados com a nuvem. Acesse em qualquer dispositivo com sua conta.';
export const LOCAL_ONLY_INTRO =
  'Seus dados ficam somente neste computador. Não existe cópia na nuvem: nada sai desta máquina.';
export const NO_CLOUD_NOTE =
  'Indisponível: esta instalação não tem as configurações da nuvem (projeto Firebase). ' +
  'Sem elas não há sincronização entre dispositivos nem cópia de segurança na nuvem.';
export const NO_CLOUD_NOTE_ID = 'sync-no-cloud-note';

// The page's opening line: the cloud copy, or the plain fact that there is none.
export function SyncIntro({ cloud }: { cloud: boolean }) {
  return (
    <p data-testid="sync-intro" className={cloud ? undefined : 'sync-local-only'}>
      {cloud ? SYNCED_INTRO : LOCAL_ONLY_INTRO}
    </p>
  );
}

// Why the switch cannot be turned on without a cloud copy.
export function NoCloudNote() {
  return (
    <p id={NO_CLOUD_NOTE_ID} className="unavailable-note" data-testid="sync-no-cloud">
      {NO_CLOUD_NOTE}
    </p>
  );
}

export function SyncStatusRow() {
  const s = useSyncState();
  if (!s.syncEnabled) return null;
  return (
    <div className="sync-status-row" data-testid="sync-status" data-status={s.syncStatus}>
      <span className="sync-status-label">
        <span
          className={`sync-status-dot sync-status-dot-${s.syncStatus}`}
          style={{ background: SYNC_STATUS_COLOR[s.syncStatus] }}
        />
        {SYNC_STATUS_LABEL[s.syncStatus]}
      </span>
      <span className="sync-status-last">Última sincronização: {lastSyncText(s)}</span>
    </div>
  );
}
