// The notification centre's rules: the feed the reminder scan returns, the
// badge, how an event is labelled and where it leads, and the scan itself
// with its bookkeeping of what was already offered to the desktop.
import type { Invoke } from '../services/commands';
import type { NotificationEvent, NotificationFeed, NotificationPreferences } from '../services/contract';
import type { ScreenId } from './screens';
import { parseLocalDate } from './format';

export const SCAN_INTERVAL_MS = 900_000;
// After the user's own writes the scan waits this long, so a burst of writes
// (a bulk delete, an import) is looked at once, when it is over.
export const WRITE_SCAN_DELAY_MS = 300;
export const LIST_LIMIT = 12;
export const SNOOZE_HOURS = 6;

// The badge: none at 0, the count up to 9, then 9.
export function badgeText(unread: number): string | null {
  if (!(unread > 0)) return null;
  return String(Math.min(Math.floor(unread), 9));
}

export function severityLabel(severity: string): string {
  if (severity === 'warning') return 'Atenção';
  if (severity === 'danger') return 'Crítico';
  return 'Info';
}

// The due date as two-digit day and short pt-BR month ("18", "dez."), read
// as a local calendar date.
export function dueDateParts(text: string): { day: string; month: string } {
  const d = parseLocalDate(text);
  if (!d) return { day: text, month: '' };
  return {
    day: String(d.getDate()).padStart(2, '0'),
    month: d.toLocaleDateString('pt-BR', { month: 'short' }),
  };
}

// The screen a reminder is about.
export function screenForEvent(e: Pick<NotificationEvent, 'source_type'>): ScreenId {
  switch (e.source_type) {
    case 'transaction':
      return 'transactions';
    case 'card_invoice':
      return 'cards';
    case 'loan_installment':
      return 'loans';
    case 'budget':
      return 'budgets';
    default:
      return 'dashboard';
  }
}

// "Faturas e parcelas" drives two switches and reads on only when both are.
export const cardsAndLoansOn = (p: NotificationPreferences) =>
  p.notify_card_invoices && p.notify_loans;

// A number field's text as sent: an emptied field sends 0.
export function numberFieldValue(text: string): number {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}

// Quiet hours are typed as 24-hour "hh:mm" whatever the system's locale; a
// time is sent once it is whole, or when the field is cleared.
export function timeFieldComplete(text: string): boolean {
  return text === '' || /^([01]\d|2[0-3]):[0-5]\d$/.test(text);
}

export function readFeed(value: unknown): NotificationFeed {
  const v = (value ?? {}) as Partial<NotificationFeed>;
  return {
    events: Array.isArray(v.events) ? v.events : [],
    unread_count: typeof v.unread_count === 'number' ? v.unread_count : 0,
    native_candidates: Array.isArray(v.native_candidates) ? v.native_candidates : [],
  };
}

export type PagePermission = 'granted' | 'denied' | 'default';

export interface ShowOptions {
  body: string;
  tag?: string;
  silent?: boolean;
}

// The desktop side of the scan: the shell's notification service and the
// page's own notification interface (absent: `pagePermission` is null).
export interface DesktopNotifier {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<PagePermission>;
  show(title: string, options: ShowOptions): Promise<void>;
  pagePermission(): PagePermission | null;
  showOnPage(title: string, options: ShowOptions): void;
}

// One scan: the feed replaces the list and the badge, then every candidate
// not yet offered goes to the desktop once and is marked delivered. Fails
// with the first failure; candidates handled before it stay handled.
// Scans may overlap (a timer tick and a sync pull together): a scan claims
// its candidates before its first wait, so two scans never offer one twice;
// what it then does not reach is released for the next scan.
export async function runScan(
  invoke: Invoke,
  notifier: DesktopNotifier,
  offered: Set<string>,
  onFeed: (feed: NotificationFeed) => void,
): Promise<void> {
  const feed = readFeed(await invoke('run_notification_scan'));
  onFeed(feed);
  const fresh = feed.native_candidates.filter((c) => !offered.has(c.id));
  if (fresh.length === 0) return;
  const claimed = new Set(fresh.map((c) => c.id));
  for (const id of claimed) offered.add(id);
  const release = () => {
    for (const id of claimed) offered.delete(id);
  };
  try {
    let permitted = await notifier.isPermissionGranted();
    if (!permitted) permitted = (await notifier.requestPermission()) === 'granted';
    if (!permitted && notifier.pagePermission() === null) return release();
    for (const c of fresh) {
      // Offered from here on, whatever follows.
      claimed.delete(c.id);
      if (permitted) {
        await notifier.show(c.title, { body: c.body });
      } else {
        const pageOptions = { body: c.body, tag: c.source_key, silent: c.severity !== 'warning' };
        const state = notifier.pagePermission();
        if (state === 'granted') notifier.showOnPage(c.title, pageOptions);
        else if (state === 'default' && (await notifier.requestPermission()) === 'granted')
          notifier.showOnPage(c.title, pageOptions);
      }
      await invoke('mark_notification_delivered', { id: c.id });
    }
  } catch (e) {
    release();
    throw e;
  }
}
