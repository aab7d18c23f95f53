import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { ArrowLeft, Bell, Settings, X } from 'lucide-react';
import { invoke, services } from '../../services';
import { createDesktopNotifier } from '../../services/desktopNotifier';
import { DATA_WRITTEN_EVENT, SYNC_PULLED_EVENT } from '../../lib/events';
import { errorText } from '../../lib/errorText';
import { logger } from '../../lib/logger';
import type { ScreenId } from '../../lib/screens';
import type { ArgsParam, CommandName } from '../../services/commands';
import type { NotificationEvent, NotificationPreferences } from '../../services/contract';
import { LIST_LIMIT, SCAN_INTERVAL_MS, SNOOZE_HOURS, WRITE_SCAN_DELAY_MS, badgeText, runScan } from '../../lib/notifications';
import { NotificationList } from './NotificationList';
import { NotificationSettings } from './NotificationSettings';
import './notifications.css';

// Presses inside the panel belong to it, not to the title bar's window drag.
const keepPress = (e: MouseEvent) => e.stopPropagation();

// The bell of the main view's title bar with its drop-down panel. While it is
// mounted it drives the reminder scan: at once, every 15 minutes, on each
// "morva:sync-pulled", after each action, and shortly after the user's own
// writes anywhere in the app.
export function NotificationCenter({ onOpenScreen }: { onOpenScreen: (screen: ScreenId) => void }) {
  const [open, setOpen] = useState(false);
  const [view, setView] = useState<'list' | 'settings'>('list');
  const [events, setEvents] = useState<NotificationEvent[]>([]);
  const [unread, setUnread] = useState(0);
  const [prefs, setPrefs] = useState<NotificationPreferences | null>(null);
  // Candidate ids already handed to the desktop; dropped with the view.
  const offered = useRef(new Set<string>());
  const notifier = useMemo(() => createDesktopNotifier(services().bridge), []);

  const scan = useCallback(() => {
    runScan(invoke, notifier, offered.current, (feed) => {
      setEvents(feed.events);
      setUnread(feed.unread_count);
    }).catch((e) => logger.warn('Notification scan failed', errorText(e)));
  }, [notifier]);

  useEffect(() => {
    scan();
    invoke('get_notification_preferences').then(setPrefs, (e) =>
      logger.warn('Notification preferences failed', errorText(e)),
    );
    const timer = setInterval(scan, SCAN_INTERVAL_MS);
    window.addEventListener(SYNC_PULLED_EVENT, scan);
    let afterWrites: ReturnType<typeof setTimeout> | undefined;
    const onWritten = () => {
      clearTimeout(afterWrites);
      afterWrites = setTimeout(scan, WRITE_SCAN_DELAY_MS);
    };
    window.addEventListener(DATA_WRITTEN_EVENT, onWritten);
    return () => {
      clearInterval(timer);
      clearTimeout(afterWrites);
      window.removeEventListener(SYNC_PULLED_EVENT, scan);
      window.removeEventListener(DATA_WRITTEN_EVENT, onWritten);
    };
  }, [scan]);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);

  const act = useCallback(
    <C extends CommandName>(command: C, ...args: ArgsParam<C>) => {
      invoke(command, ...args).then(scan, (e) =>
        logger.warn('Notification action failed', { command, error: errorText(e) }),
      );
    },
    [scan],
  );

  const update = useCallback(
    (input: Partial<NotificationPreferences>) =>
      invoke('update_notification_preferences', { input }).then(
        (record) => {
          setPrefs(record);
          scan();
        },
        (e) => {
          logger.warn('Notification preferences update failed', errorText(e));
          // A fresh copy of the last record puts the changed control back.
          setPrefs((p) => (p ? { ...p } : p));
        },
      ),
    [scan],
  );

  const badge = badgeText(unread);
  const list = view === 'list';
  return (
    <>
      <button
        type="button"
        className="notif-bell"
        title="Notificações"
        aria-expanded={open}
        data-testid="notification-bell"
        onClick={() => setOpen((o) => !o)}
      >
        <Bell size={14} />
        {badge && (
          <span className="notif-badge" data-testid="notification-badge">
            {badge}
          </span>
        )}
      </button>
      {open &&
        createPortal(
          <section
            className="notif-panel"
            data-testid="notification-panel"
            aria-label="Notificações"
            onMouseDown={keepPress}
          >
            <header className="notif-head">
              <div>
                <span className="notif-kicker">{list ? 'Central' : 'Preferências'}</span>
                <h2>{list ? 'Notificações' : 'Alertas inteligentes'}</h2>
              </div>
              <div className="notif-head-actions">
                <button
                  type="button"
                  className="notif-icon"
                  title={list ? 'Preferências' : 'Voltar'}
                  onClick={() => setView(list ? 'settings' : 'list')}
                >
                  {list ? <Settings size={15} /> : <ArrowLeft size={15} />}
                </button>
                <button
                  type="button"
                  className="notif-icon"
                  title="Fechar"
                  onClick={() => setOpen(false)}
                >
                  <X size={15} />
                </button>
              </div>
            </header>
            <div className="notif-body">
              {list ? (
                <NotificationList
                  events={events.slice(0, LIST_LIMIT)}
                  onRead={(id) => act('mark_notification_read', { id })}
                  onSnooze={(id) => act('snooze_notification', { id, hours: SNOOZE_HOURS })}
                  onDismiss={(id) => act('dismiss_notification', { id })}
                  onOpen={(screen) => {
                    setOpen(false);
                    onOpenScreen(screen);
                  }}
                />
              ) : (
                prefs && <NotificationSettings prefs={prefs} onChange={update} />
              )}
            </div>
          </section>,
          document.body,
        )}
    </>
  );
}
