import { describe, expect, it } from 'vitest';
import type { Invoke } from '../services/commands';
import type { NotificationEvent, NotificationFeed } from '../services/contract';
import type { DesktopNotifier, PagePermission } from './notifications';
import {
  badgeText,
  dueDateParts,
  numberFieldValue,
  runScan,
  screenForEvent,
  severityLabel,
  timeFieldComplete,
} from './notifications';

const event = (id: string, over: Partial<NotificationEvent> = {}): NotificationEvent => ({
  id,
  source_key: `transaction:${id}:2026-12-18:due_today`,
  source_type: 'transaction',
  source_id: id,
  kind: 'due_today',
  title: `Título ${id}`,
  body: `Corpo ${id}`,
  amount_cents: null,
  severity: 'warning',
  status: 'unread',
  due_date: '2026-12-18',
  read_at: null,
  dismissed_at: null,
  snoozed_until: null,
  delivered_at: null,
  created_at: '2026-12-18 08:00:00',
  updated_at: '2026-12-18 08:00:00',
  ...over,
});

const feedOf = (candidates: NotificationEvent[]): NotificationFeed => ({
  events: candidates,
  unread_count: candidates.length,
  native_candidates: candidates,
});

// A notifier that records what happened, in order, in `log`.
function fakeNotifier(opts: {
  granted?: boolean;
  requests?: PagePermission[];
  page?: PagePermission | null;
  failShow?: string;
}) {
  const log: string[] = [];
  const requests = [...(opts.requests ?? [])];
  const notifier: DesktopNotifier = {
    isPermissionGranted: async () => {
      log.push('ask');
      return opts.granted ?? true;
    },
    requestPermission: async () => {
      log.push('request');
      return requests.shift() ?? 'denied';
    },
    show: async (title, o) => {
      if (title === opts.failShow) throw 'serviço indisponível';
      log.push(`show ${title} | ${o.body}`);
    },
    pagePermission: () => (opts.page === undefined ? 'denied' : opts.page),
    showOnPage: (title, o) => log.push(`page ${title} | ${o.body} | ${o.tag} | silent=${o.silent}`),
  };
  return { notifier, log };
}

function fakeInvoke(feeds: NotificationFeed[], log: string[], failDelivery?: string) {
  let n = 0;
  const invoke = async (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    if (cmd === 'run_notification_scan') return feeds[Math.min(n++, feeds.length - 1)];
    if (cmd === 'mark_notification_delivered') {
      if (args.id === failDelivery) throw 'database is locked';
      log.push(`delivered ${String(args.id)}`);
      return null;
    }
    throw `Command ${cmd} not found`;
  };
  return invoke as Invoke;
}

describe('badge and labels', () => {
  it.each([
    [0, null],
    [-1, null],
    [1, '1'],
    [8, '8'],
    [9, '9'],
    [12, '9'],
  ])('an unread count of %d shows %s', (count, text) => {
    expect(badgeText(count)).toBe(text);
  });

  it('names severities, due dates and the screen each reminder leads to', () => {
    expect(['warning', 'danger', 'info', 'whatever'].map(severityLabel)).toEqual([
      'Atenção',
      'Crítico',
      'Info',
      'Info',
    ]);
    expect(dueDateParts('2026-12-01')).toEqual({ day: '01', month: 'dez.' });
    expect(dueDateParts('2027-03-09').day).toBe('09');
    expect(
      ['transaction', 'card_invoice', 'loan_installment', 'budget', 'smart'].map((t) =>
        screenForEvent({ source_type: t }),
      ),
    ).toEqual(['transactions', 'cards', 'loans', 'budgets', 'dashboard']);
    expect(['', '00:00', '06:30', '23:59'].every(timeFieldComplete)).toBe(true);
    expect(['2', '22:', '24:00', '7:30', '12:60', '12h30'].some(timeFieldComplete)).toBe(false);
    expect(numberFieldValue('')).toBe(0);
    expect(numberFieldValue('7')).toBe(7);
  });
});

describe('the scan and its offered candidates', () => {
  it('shows each new candidate once, in feed order, marking it delivered after showing it', async () => {
    const { notifier, log } = fakeNotifier({ granted: true });
    const offered = new Set<string>();
    const seen: NotificationFeed[] = [];
    const a = event('a');
    const b = event('b', { severity: 'danger' });
    // The backend still lists "a" on the next scan (say its delivery mark was lost).
    const invoke = fakeInvoke([feedOf([a, b]), feedOf([a, b, event('c')])], log);
    await runScan(invoke, notifier, offered, (f) => seen.push(f));
    expect(log).toEqual(['ask', 'show Título a | Corpo a', 'delivered a', 'show Título b | Corpo b', 'delivered b']);
    log.length = 0;
    await runScan(invoke, notifier, offered, (f) => seen.push(f));
    expect(log).toEqual(['ask', 'show Título c | Corpo c', 'delivered c']);
    expect(seen.map((f) => f.unread_count)).toEqual([2, 3]);
  });

  it('asks for no permission and marks nothing when every candidate was offered', async () => {
    const { notifier, log } = fakeNotifier({ granted: true });
    const offered = new Set(['a']);
    let feeds = 0;
    await runScan(fakeInvoke([feedOf([event('a')])], log), notifier, offered, () => feeds++);
    expect(log).toEqual([]);
    expect(feeds).toBe(1);
  });

  it('with permission refused marks each candidate delivered once without showing it', async () => {
    const { notifier, log } = fakeNotifier({ granted: false, requests: ['denied'], page: 'denied' });
    const offered = new Set<string>();
    const invoke = fakeInvoke([feedOf([event('a'), event('b')])], log);
    await runScan(invoke, notifier, offered, () => {});
    expect(log).toEqual(['ask', 'request', 'delivered a', 'delivered b']);
    log.length = 0;
    await runScan(invoke, notifier, offered, () => {});
    expect(log).toEqual([]);
  });

  it('stops without marking anything when refused and the page has no notification interface', async () => {
    const { notifier, log } = fakeNotifier({ granted: false, requests: ['denied'], page: null });
    const offered = new Set<string>();
    await runScan(fakeInvoke([feedOf([event('a')])], log), notifier, offered, () => {});
    expect(log).toEqual(['ask', 'request']);
    expect(offered.size).toBe(0);
  });

  it('asks the page again while undecided and shows page notifications tagged by source', async () => {
    const { notifier, log } = fakeNotifier({
      granted: false,
      requests: ['default', 'granted', 'denied'],
      page: 'default',
    });
    const a = event('a', { severity: 'warning' });
    const b = event('b', { severity: 'danger' });
    await runScan(fakeInvoke([feedOf([a, b])], log), notifier, new Set(), () => {});
    expect(log).toEqual([
      'ask',
      'request',
      'request',
      `page Título a | Corpo a | ${a.source_key} | silent=false`,
      'delivered a',
      'request',
      'delivered b',
    ]);
  });

  it('two scans running at once offer a candidate once between them', async () => {
    const { notifier, log } = fakeNotifier({ granted: true });
    const offered = new Set<string>();
    const invoke = fakeInvoke([feedOf([event('a'), event('b')])], log);
    await Promise.all([runScan(invoke, notifier, offered, () => {}), runScan(invoke, notifier, offered, () => {})]);
    expect(log.filter((l) => l.startsWith('show'))).toEqual(['show Título a | Corpo a', 'show Título b | Corpo b']);
    expect(log.filter((l) => l.startsWith('delivered'))).toEqual(['delivered a', 'delivered b']);
  });

  it('a failure ends the scan; what was handled stays handled and nothing is offered twice', async () => {
    const { notifier, log } = fakeNotifier({ granted: true, failShow: 'Título b' });
    const offered = new Set<string>();
    const invoke = fakeInvoke([feedOf([event('a'), event('b'), event('c')])], log);
    await expect(runScan(invoke, notifier, offered, () => {})).rejects.toBe('serviço indisponível');
    expect(log).toEqual(['ask', 'show Título a | Corpo a', 'delivered a']);
    expect([...offered]).toEqual(['a', 'b']);
    log.length = 0;
    await runScan(invoke, notifier, offered, () => {});
    expect(log).toEqual(['ask', 'show Título c | Corpo c', 'delivered c']);

    const failing = fakeNotifier({ granted: true });
    const marks = new Set<string>();
    await expect(
      runScan(fakeInvoke([feedOf([event('x'), event('y')])], failing.log, 'x'), failing.notifier, marks, () => {}),
    ).rejects.toBe('database is locked');
    expect(failing.log).toEqual(['ask', 'show Título x | Corpo x']);
  });
});
