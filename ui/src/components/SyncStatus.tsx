// The status row of the synchronisation page: shown only while
// synchronisation is on.
import { SYNC_STATUS_COLOR, SYNC_STATUS_LABEL, lastSyncText } from '../services/sync/syncLabels';
import { useSyncState } from '../services/sync/useSyncState';
import './syncStatus.css';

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
