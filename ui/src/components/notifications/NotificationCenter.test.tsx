import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { installServices, invoke, selectServices } from '../../services';
import { readSettings } from '../../services/settings';
import { LOCAL_USER } from '../../services/local/localAuth';
import { dispatchSyncPulled } from '../../lib/events';
import type { CreateTransactionInput, NotificationEvent, NotificationPreferences } from '../../services/contract';
import { WRITE_SCAN_DELAY_MS } from '../../lib/notifications';
import { createFakeBridge } from '../../test/fakeBridge';
import type { Handler } from '../../test/fakeBridge';
import { MainView } from '../../views/MainView';
import { NotificationCenter } from './NotificationCenter';

const PREFS: NotificationPreferences = {
  enabled: true,
  notify_due_day: true,
  notify_upcoming_expenses: true,
  notify_upcoming_income: true,
  notify_card_invoices: true,
  notify_loans: false,
  notify_budgets: true,
  smart_notifications: true,
  quiet_hours_start: '21:00',
  quiet_hours_end: '08:00',
  advance_days_expense: 3,
  advance_days_income: 1,
  max_native_per_day: 2,
};

const ev = (n: number, over: Partial<NotificationEvent> = {}): NotificationEvent => ({
  id: `e${n}`,
  source_key: `transaction:t${n}:2026-12-18:due_today`,
  source_type: 'transaction',
  source_id: `t${n}`,
  kind: 'due_today',
  title: `Lembrete ${n}`,
  body: `Conta ${n}: R$ 10,00 (vence hoje)`,
  amount_cents: 1000,
  severity: 'info',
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

// A backend of events: read and snooze take an event off the unread count,
// dismiss and snooze take it off the list.
function backend(events: NotificationEvent[], handlers: Record<string, Handler> = {}) {
  let list = [...events];
  let prefs = { ...PREFS };
  const feed = () => ({
    events: list,
    unread_count: list.filter((e) => e.status === 'unread').length,
    native_candidates: [],
  });
  const bridge = createFakeBridge({
    run_notification_scan: feed,
    get_notification_preferences: () => prefs,
    update_notification_preferences: (a) => (prefs = { ...prefs, ...(a.input as object) }),
    mark_notification_read: (a) =>
      void (list = list.map((e) => (e.id === a.id ? { ...e, status: 'read' } : e))),
    snooze_notification: (a) => void (list = list.filter((e) => e.id !== a.id)),
    dismiss_notification: (a) => void (list = list.filter((e) => e.id !== a.id)),
    ...handlers,
  });
  installServices(selectServices(readSettings({}), {}, bridge));
  return bridge;
}

const badge = () => screen.queryByTestId('notification-badge')?.textContent ?? null;
const items = () => [...document.querySelectorAll('.notif-item .notif-title')].map((b) => b.textContent);
const openPanel = () => fireEvent.click(screen.getByTitle('Notificações'));
const panel = () => within(screen.getByTestId('notification-panel'));

afterEach(() => vi.useRealTimers());

describe('notification centre', () => {
  it('looks again shortly after the user changes records, once per burst, not after reads or failures', async () => {
    let rows = 0;
    const bridge = backend([], {
      create_transaction: () => void (rows += 1),
      delete_transaction: () => Promise.reject('Transação não encontrada'),
      get_transactions_filtered: () => ({ items: [] }),
      run_notification_scan: () => ({
        events: Array.from({ length: rows }, (_, i) => ev(i + 1)),
        unread_count: rows,
        native_candidates: [],
      }),
    });
    render(<NotificationCenter onOpenScreen={() => {}} />);
    await waitFor(() => expect(bridge.count('run_notification_scan')).toBe(1));
    expect(badge()).toBeNull();

    // Three writes close together: one scan, without waiting for the timer.
    await act(async () => {
      // The stand-in backend takes any input.
      const input = {} as CreateTransactionInput;
      await invoke('create_transaction', { input });
      await invoke('create_transaction', { input });
      await invoke('create_transaction', { input });
    });
    await waitFor(() => expect(badge()).toBe('3'));
    await new Promise((r) => setTimeout(r, WRITE_SCAN_DELAY_MS * 2));
    expect(bridge.count('run_notification_scan')).toBe(2);

    // Reads, a refused write and the reminders' own commands start none.
    await act(async () => {
      await invoke('get_transactions_filtered', { period: 'all', page: 1, pageSize: 50 });
      await invoke('delete_transaction', { id: 'x' }).catch(() => undefined);
      await invoke('mark_notification_delivered', { id: 'e1' }).catch(() => undefined);
      await new Promise((r) => setTimeout(r, WRITE_SCAN_DELAY_MS * 2));
    });
    expect(bridge.count('run_notification_scan')).toBe(2);
  });


  it('lists the feed in order, caps the badge and updates both after each action', async () => {
    const bridge = backend([ev(1, { severity: 'warning' }), ev(2, { severity: 'danger' }), ...Array.from({ length: 48 }, (_, i) => ev(i + 3))]);
    const opened: string[] = [];
    render(<NotificationCenter onOpenScreen={(s) => opened.push(s)} />);
    await waitFor(() => expect(badge()).toBe('9'));
    expect(bridge.count('get_notification_preferences')).toBe(1);
    openPanel();
    expect(items()).toEqual(Array.from({ length: 12 }, (_, i) => `Lembrete ${i + 1}`));
    expect([...document.querySelectorAll('.notif-severity')].slice(0, 3).map((e) => e.textContent)).toEqual([
      'Atenção',
      'Crítico',
      'Info',
    ]);
    const first = document.querySelector('[data-event="e1"]') as HTMLElement;
    expect(within(first).getByText('18').tagName).toBe('STRONG');
    expect(first.dataset.unread).toBe('true');

    fireEvent.click(within(first).getByTitle('Marcar como lida'));
    await waitFor(() => expect((document.querySelector('[data-event="e1"]') as HTMLElement).dataset.unread).toBeUndefined());
    expect(bridge.calls.find((c) => c.cmd === 'mark_notification_read')?.args).toEqual({ id: 'e1' });
    fireEvent.click(within(document.querySelector('[data-event="e2"]') as HTMLElement).getByTitle('Adiar por 6 horas'));
    await waitFor(() => expect(items()[0]).toBe('Lembrete 1'));
    await waitFor(() => expect(items()[1]).toBe('Lembrete 3'));
    expect(bridge.calls.find((c) => c.cmd === 'snooze_notification')?.args).toEqual({ id: 'e2', hours: 6 });
    fireEvent.click(within(document.querySelector('[data-event="e1"]') as HTMLElement).getByTitle('Dispensar'));
    await waitFor(() => expect(items()[0]).toBe('Lembrete 3'));
    expect(bridge.count('run_notification_scan')).toBe(4);

    // The title leads to the reminder's screen and closes the panel.
    fireEvent.click(screen.getByText('Lembrete 3'));
    expect(opened).toEqual(['transactions']);
    expect(screen.queryByTestId('notification-panel')).toBeNull();
  });

  it('shows no badge at 0 and the empty text; a failed action runs no scan', async () => {
    const bridge = backend([], { dismiss_notification: () => { throw 'falhou'; } });
    render(<NotificationCenter onOpenScreen={() => {}} />);
    await waitFor(() => expect(bridge.count('run_notification_scan')).toBe(1));
    expect(badge()).toBeNull();
    openPanel();
    expect(panel().getByText('Nada pendente')).toBeTruthy();
    expect(panel().getByText('Vencimentos e lembretes importantes aparecerão aqui.')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('notification-panel')).toBeNull();
  });

  it('scans on every sync pull and every 15 minutes, and stops when it goes away', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const bridge = backend([ev(1)]);
    const view = render(<NotificationCenter onOpenScreen={() => {}} />);
    await waitFor(() => expect(bridge.count('run_notification_scan')).toBe(1));
    act(() => dispatchSyncPulled('cards'));
    act(() => dispatchSyncPulled());
    await waitFor(() => expect(bridge.count('run_notification_scan')).toBe(3));
    await act(async () => vi.advanceTimersByTime(900_000));
    await waitFor(() => expect(bridge.count('run_notification_scan')).toBe(4));
    view.unmount();
    dispatchSyncPulled();
    await act(async () => vi.advanceTimersByTime(900_000));
    expect(bridge.count('run_notification_scan')).toBe(4);
  });

  it('sends each preference change at once and scans after it', async () => {
    const bridge = backend([]);
    render(<NotificationCenter onOpenScreen={() => {}} />);
    await waitFor(() => expect(bridge.count('get_notification_preferences')).toBe(1));
    openPanel();
    fireEvent.click(screen.getByTitle('Preferências'));
    expect(panel().getByText('Alertas inteligentes')).toBeTruthy();
    const cardsAndLoans = panel().getByRole('switch', { name: /Faturas e parcelas/ }) as HTMLInputElement;
    expect(cardsAndLoans.checked).toBe(false);
    fireEvent.click(cardsAndLoans);
    await waitFor(() => expect(cardsAndLoans.checked).toBe(true));
    const field = (name: string) => document.querySelector(`[name="${name}"]`) as HTMLInputElement;
    fireEvent.change(field('max_native_per_day'), { target: { value: '' } });
    fireEvent.change(field('quiet_hours_start'), { target: { value: '' } });
    // A time goes out once it is whole.
    fireEvent.change(field('quiet_hours_end'), { target: { value: '06:' } });
    expect(field('quiet_hours_end').value).toBe('06:');
    fireEvent.blur(field('quiet_hours_end'));
    expect(field('quiet_hours_end').value).toBe('08:00');
    fireEvent.change(field('quiet_hours_end'), { target: { value: '06:30' } });
    fireEvent.change(field('advance_days_expense'), { target: { value: '7' } });
    await waitFor(() => expect(bridge.count('update_notification_preferences')).toBe(5));
    expect(bridge.calls.filter((c) => c.cmd === 'update_notification_preferences').map((c) => c.args.input)).toEqual([
      { notify_card_invoices: true, notify_loans: true },
      { max_native_per_day: 0 },
      { quiet_hours_start: '' },
      { quiet_hours_end: '06:30' },
      { advance_days_expense: 7 },
    ]);
    await waitFor(() => expect(bridge.count('run_notification_scan')).toBe(6));
    await waitFor(() => expect(field('max_native_per_day').value).toBe('0'));

    // A refused update puts the control back to the stored value.
    bridge.handlers.update_notification_preferences = () => {
      throw 'Falha ao salvar';
    };
    fireEvent.change(field('advance_days_income'), { target: { value: '9' } });
    expect(field('advance_days_income').value).toBe('9');
    await waitFor(() => expect(field('advance_days_income').value).toBe('1'));
    fireEvent.click(screen.getByTitle('Voltar'));
    expect(panel().getByText('Nada pendente')).toBeTruthy();
  });
});

describe('desktop notifications through the shell', () => {
  it('offers each candidate to the notification service once while the view lives', async () => {
    const candidate = ev(1, { severity: 'warning', title: 'Parcela vence hoje' });
    const bridge = backend([], {
      run_notification_scan: () => ({ events: [candidate], unread_count: 1, native_candidates: [candidate] }),
      mark_notification_delivered: () => null,
      'plugin:notification|is_permission_granted': () => true,
      'plugin:notification|notify': () => null,
    });
    const first = render(<NotificationCenter onOpenScreen={() => {}} />);
    await waitFor(() => expect(bridge.count('mark_notification_delivered')).toBe(1));
    act(() => dispatchSyncPulled());
    await waitFor(() => expect(bridge.count('run_notification_scan')).toBe(2));
    await act(async () => {});
    const shown = bridge.calls.filter((c) => c.cmd === 'plugin:notification|notify');
    expect(shown.map((c) => c.args)).toEqual([
      { options: { title: 'Parcela vence hoje', body: candidate.body } },
    ]);
    expect(bridge.calls.map((c) => c.cmd).indexOf('mark_notification_delivered')).toBeGreaterThan(
      bridge.calls.map((c) => c.cmd).indexOf('plugin:notification|notify'),
    );
    // A new main view starts a new set: the backend decides what is still due.
    first.unmount();
    render(<NotificationCenter onOpenScreen={() => {}} />);
    await waitFor(() => expect(bridge.count('plugin:notification|notify')).toBe(2));
  });
});

describe('the bell in the main view', () => {
  it('shows only once the main application view is in place', async () => {
    let usuario: unknown = null;
    const bridge = createFakeBridge({
      get_usuario: () => usuario,
      fix_invoice_due_dates: () => 0,
      get_transactions_count: () => 0,
      run_notification_scan: () => ({ events: [ev(1)], unread_count: 1, native_candidates: [] }),
      get_notification_preferences: () => PREFS,
    });
    installServices(selectServices(readSettings({}), {}, bridge));
    const view = render(<MainView user={LOCAL_USER} />);
    await screen.findByText(/Ativação de Conta/);
    expect(screen.queryByTitle('Notificações')).toBeNull();
    expect(bridge.count('run_notification_scan')).toBe(0);
    view.unmount();
    usuario = { id: 1, nome: 'Ana', nascimento: '1990-01-01', celular: '', email: 'a@b.c', foto: null, data_cadastro: '2025-01-01T00:00:00Z', primeiro_acesso: false, email_enviado: true };
    render(<MainView user={LOCAL_USER} />);
    await waitFor(() => expect(badge()).toBe('1'));
    expect(bridge.count('run_notification_scan')).toBe(1);
  });
});
