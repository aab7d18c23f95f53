import { X } from 'lucide-react';
import type { ScreenId } from '../../lib/screens';
import type { NotificationEvent } from '../../services/contract';
import { dueDateParts, screenForEvent, severityLabel } from '../../lib/notifications';

export interface NotificationListProps {
  events: NotificationEvent[];
  onRead: (id: string) => void;
  onSnooze: (id: string) => void;
  onDismiss: (id: string) => void;
  onOpen: (screen: ScreenId) => void;
}

export function NotificationList({ events, onRead, onSnooze, onDismiss, onOpen }: NotificationListProps) {
  if (events.length === 0) {
    return (
      <div className="notif-empty">
        <strong>Nada pendente</strong>
        <p>Vencimentos e lembretes importantes aparecerão aqui.</p>
      </div>
    );
  }
  return (
    <ul className="notif-list" data-testid="notification-list">
      {events.map((e) => {
        const due = dueDateParts(e.due_date);
        return (
          <li
            key={e.id}
            className={`notif-item notif-${e.severity}${e.status === 'unread' ? ' notif-unread' : ''}`}
            data-severity={e.severity}
            data-unread={e.status === 'unread' ? 'true' : undefined}
            data-event={e.id}
          >
            <div className="notif-date">
              <strong>{due.day}</strong>
              <span>{due.month}</span>
            </div>
            <div className="notif-main">
              <span className="notif-severity">{severityLabel(e.severity)}</span>
              <button type="button" className="notif-title" onClick={() => onOpen(screenForEvent(e))}>
                {e.title}
              </button>
              <p className="notif-text">{e.body}</p>
              <div className="notif-actions">
                <button type="button" title="Marcar como lida" onClick={() => onRead(e.id)}>
                  Lida
                </button>
                <button type="button" title="Adiar por 6 horas" onClick={() => onSnooze(e.id)}>
                  Adiar
                </button>
                <button
                  type="button"
                  className="notif-dismiss"
                  title="Dispensar"
                  onClick={() => onDismiss(e.id)}
                >
                  <X size={13} />
                </button>
              </div>
            </div>
          </li>
        );
      })}
    </ul>
  );
}
