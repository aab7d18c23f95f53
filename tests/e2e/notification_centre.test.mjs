// The notification centre in the real program: with an expense due tomorrow
// and a loan installment due today, the bell shows the backend's unread
// count, the panel lists the reminders in the backend's order, reading and
// snoozing update the badge, and each desktop candidate reaches the shell's
// notification service once (the test build writes what it would show to
// MORVA_NOTIFICATIONS_FILE). Preferences edited in the panel are stored and
// govern the next scan: advance days, quiet hours across midnight and the
// daily maximum.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { bridgeCall, check, sleep, waitFor, waitForBridge, withApp } from './harness.mjs';
import { shot, windowSize } from './page_checks.mjs';
import { click, exists, pageToday, setValue, signedInApp, textOf } from './ui_actions.mjs';

const shownFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'morva-shown-')), 'shown.jsonl');
process.env.MORVA_NOTIFICATIONS_FILE = shownFile;
const shown = () =>
  fs.existsSync(shownFile) ? fs.readFileSync(shownFile, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [];

async function call(driver, cmd, args = {}) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd}: ${JSON.stringify(r)}`);
  return r.value;
}

const PANEL = '[data-testid="notification-panel"]';
const badge = (driver) => textOf(driver, '[data-testid="notification-badge"]');
const listed = (driver) =>
  driver.execute(`return [...document.querySelectorAll('${PANEL} .notif-item')].map((li) => ({
    id: li.dataset.event, title: li.querySelector('.notif-title').textContent, body: li.querySelector('.notif-text').textContent }))`);
const syncPulled = (driver) => driver.execute(`window.dispatchEvent(new CustomEvent('morva:sync-pulled'))`);

function addDays(text, days) {
  const [y, m, d] = text.split('-').map(Number);
  const t = new Date(Date.UTC(y, m - 1, d + days));
  return t.toISOString().slice(0, 10);
}

async function expectListMatchesBackend(driver) {
  let last = '';
  try {
    // The list is the last scan's feed; a fresh scan settles any change
    // (a delivery mark) made after it.
    await waitFor('the panel to list the backend feed', async () => {
      await syncPulled(driver);
      await sleep(400);
      const feed = await call(driver, 'get_notifications');
      const want = feed.events.slice(0, 12).map((e) => e.id);
      const got = (await listed(driver)).map((e) => e.id);
      const count = feed.unread_count > 9 ? '9' : feed.unread_count > 0 ? String(feed.unread_count) : null;
      const b = await badge(driver);
      last = JSON.stringify({ want, got, count, badge: b });
      return JSON.stringify(want) === JSON.stringify(got) && b === count;
    });
  } catch (e) {
    throw new Error(`${e.message}: ${last}`);
  }
}

async function setPreference(driver, name, value, stored) {
  await setValue(driver, `${PANEL} [name="${name}"]`, value);
  await waitFor(`${name} stored as ${stored}`, async () => (await call(driver, 'get_notification_preferences'))[name] === stored);
}

// Nothing new reaches the desktop for a moment after a scan.
async function expectNothingShown(driver, before, why) {
  await sleep(1500);
  check(shown().length === before, `${why}: ${JSON.stringify(shown().slice(before))}`);
}

await withApp('notification-centre', async ({ driver, display }) => {
  await waitForBridge(driver);
  const today = await pageToday(driver);
  const hour = await driver.execute('return new Date().getHours()');
  // Start outside quiet hours whatever the time the test runs.
  await call(driver, 'update_notification_preferences', { input: { quiet_hours_start: '00:00', quiet_hours_end: '00:00' } });
  const account = await call(driver, 'create_account', {
    input: { name: 'Conta Azul', type: 'checking', balance_cents: 0, color: '#3b82f6' },
  });
  const expense = (description, date, cents) =>
    call(driver, 'create_transaction', {
      input: { account_id: account.id, transaction_type: 'expense', amount_cents: cents, description, category: 'cat-other', date, status: 'pending' },
    });
  await expense('Aluguel', addDays(today, 1), 150000);
  await call(driver, 'create_loan', {
    input: {
      operation_type: 'loan', creditor: 'Banco Azul', description: 'Carro', linked_account_id: account.id,
      principal_cents: 300000, total_financed_cents: 300000, installment_count: 3, amortization_method: 'price',
      interest_rate_monthly_bps: 200, first_due_date: today,
    },
  });
  check(!(await exists(driver, '[data-testid="notification-bell"]')), 'a bell before the main view');

  await signedInApp(driver);
  await click(driver, '[data-testid="notification-bell"]');
  await waitFor('the panel', () => exists(driver, PANEL));
  await expectListMatchesBackend(driver);
  const first = await listed(driver);
  const titles = first.map((e) => e.title);
  check(titles.includes('Parcela vence hoje') && titles.includes('Despesa futura'), `listed: ${titles}`);

  // Every desktop candidate once, and marked delivered.
  const feed = await call(driver, 'get_notifications');
  const dueNow = feed.events.filter((e) => e.due_date <= today);
  await waitFor('the desktop notifications', async () => shown().length === Math.min(dueNow.length, 2));
  const delivered = (await call(driver, 'get_notifications')).events.filter((e) => e.delivered_at).map((e) => e.title);
  check(JSON.stringify(shown().map((n) => n.title).sort()) === JSON.stringify([...delivered].sort()), `shown ${JSON.stringify(shown())} delivered ${delivered}`);
  check(shown().some((n) => n.title === 'Parcela vence hoje' && n.body.startsWith('Carro parcela 1: R$ ')), JSON.stringify(shown()));
  check(!shown().some((n) => n.title === 'Despesa futura'), 'a reminder due tomorrow was shown');
  await syncPulled(driver);
  await syncPulled(driver);
  await expectNothingShown(driver, delivered.length, 'shown twice');

  await windowSize(driver, 1440, 900);
  await shot(driver, display, 'notifications-list-1440');
  await windowSize(driver, 720, 520);
  await shot(driver, display, 'notifications-list-720');
  const fits = await driver.execute(`const r = document.querySelector('${PANEL}').getBoundingClientRect();
    return r.left >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;`);
  check(fits, 'the panel does not fit the smallest window');

  // Reading one and snoozing another update the list and the badge.
  const before = Number(await badge(driver));
  const item = (title) => first.find((e) => e.title === title).id;
  await click(driver, `[data-event="${item('Parcela vence hoje')}"] [title="Marcar como lida"]`);
  await waitFor('the badge after reading', async () => (await badge(driver)) === String(before - 1));
  await click(driver, `[data-event="${item('Despesa futura')}"] [title="Adiar por 6 horas"]`);
  await waitFor('the badge after snoozing', async () => (await badge(driver)) === (before - 2 > 0 ? String(before - 2) : null));
  await expectListMatchesBackend(driver);
  check(!(await listed(driver)).some((e) => e.title === 'Despesa futura'), 'the snoozed reminder is still listed');

  // Preferences: each change is stored and the next scan follows it.
  await click(driver, `${PANEL} [title="Preferências"]`);
  await waitFor('the settings', async () => (await textOf(driver, `${PANEL} h2`)) === 'Alertas inteligentes');
  await shot(driver, display, 'notifications-settings-720');
  await windowSize(driver, 1440, 900);
  await shot(driver, display, 'notifications-settings-1440');

  await expense('Internet', addDays(today, 5), 9990);
  await syncPulled(driver);
  await sleep(500);
  check(!(await call(driver, 'get_notifications')).events.some((e) => e.body.startsWith('Internet')), 'five days out with 3 days ahead');
  await setPreference(driver, 'advance_days_expense', '5', 5);
  await waitFor('the reminder five days ahead', async () =>
    (await call(driver, 'get_notifications')).events.some((e) => e.body.startsWith('Internet')));
  await setPreference(driver, 'max_native_per_day', '8', 8);

  // Quiet hours across midnight that hold the present hour.
  const quietStart = `${String((hour + 3) % 24).padStart(2, '0')}:00`;
  const quietEnd = `${String((hour + 2) % 24).padStart(2, '0')}:00`;
  await setPreference(driver, 'quiet_hours_start', quietStart, quietStart);
  await setPreference(driver, 'quiet_hours_end', quietEnd, quietEnd);
  const beforeQuiet = shown().length;
  await expense('Luz', today, 21000);
  await syncPulled(driver);
  await waitFor('the reminder for Luz', async () =>
    (await call(driver, 'get_notifications')).events.some((e) => e.body.startsWith('Luz')));
  await expectNothingShown(driver, beforeQuiet, 'shown in quiet hours');
  await setPreference(driver, 'quiet_hours_end', quietStart, quietStart);
  await waitFor('Luz shown once quiet hours end', async () => shown().some((n) => n.body.startsWith('Luz')));

  // The daily maximum: none at 0, then the allowance back.
  await setValue(driver, `${PANEL} [name="max_native_per_day"]`, '');
  await waitFor('an emptied maximum stored as 0', async () => (await call(driver, 'get_notification_preferences')).max_native_per_day === 0);
  const beforeMax = shown().length;
  await expense('Agua', today, 8000);
  await syncPulled(driver);
  await sleep(500);
  await expectNothingShown(driver, beforeMax, 'shown with a maximum of 0');
  await setPreference(driver, 'max_native_per_day', '8', 8);
  await waitFor('Agua shown with the allowance back', async () => shown().some((n) => n.body.startsWith('Agua')));
  const titlesShown = shown().map((n) => n.body);
  check(new Set(titlesShown).size === titlesShown.length, `a notification shown twice: ${titlesShown}`);

  // Back to the list; a reminder opens its screen; Esc closes the panel.
  await click(driver, `${PANEL} [title="Voltar"]`);
  await waitFor('the list', async () => (await textOf(driver, `${PANEL} h2`)) === 'Notificações');
  await click(driver, `${PANEL} [data-event="${item('Parcela vence hoje')}"] .notif-title`);
  await waitFor('the loans screen', async () => (await textOf(driver, '[data-testid="titlebar-section"]')) === 'Emprestimos/Crediario');
  check(!(await exists(driver, PANEL)), 'the panel stayed open');
  await click(driver, '[data-testid="notification-bell"]');
  await waitFor('the panel', () => exists(driver, PANEL));
  await driver.request('POST', driver.s('/actions'), {
    actions: [{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }],
  });
  await waitFor('Esc to close the panel', async () => !(await exists(driver, PANEL)));

  // The page's own notification interface is answered by the same service.
  check((await driver.execute('return Notification.permission')) === 'granted', 'the page may not notify');
  await driver.execute(`new Notification('Teste da página', { body: 'Corpo da página' })`);
  await waitFor('the page notification', async () =>
    shown().some((n) => n.title === 'Teste da página' && n.body === 'Corpo da página'));

  // A new main view offers nothing already delivered.
  const total = shown().length;
  await driver.execute('location.reload()');
  await waitFor('the badge again', async () => (await badge(driver)) !== null);
  await expectNothingShown(driver, total, 'shown again after a reload');
});
fs.rmSync(path.dirname(shownFile), { recursive: true, force: true });
