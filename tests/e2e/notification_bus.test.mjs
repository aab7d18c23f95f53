// Desktop notifications on a real session bus: a private dbus-daemon with a
// stand-in notification service; the program, started on that bus, hands
// each reminder due today to the service once. Skipped without dbus-daemon.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { bridgeCall, check, firstLine, sleep, waitFor, waitForBridge, withApp } from './harness.mjs';
import { pageToday, signedInApp } from './ui_actions.mjs';

function installed(program) {
  try {
    execFileSync('sh', ['-c', `command -v ${program}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const daemonBin = process.env.MORVA_FAKE_NOTIFYD;
if (!installed('dbus-daemon') || !daemonBin) {
  console.log('skipped: needs dbus-daemon and the stand-in notification service');
  process.exit(0);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'morva-bus-'));
const record = path.join(tmp, 'notify.jsonl');
const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
let service;
try {
  const address = await firstLine(bus, bus.stdout, 'dbus-daemon');
  service = spawn(daemonBin, [record], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  check((await firstLine(service, service.stdout, 'the notification service')) === 'ready', 'the service is not ready');
  process.env.DBUS_SESSION_BUS_ADDRESS = address;
  delete process.env.MORVA_NOTIFICATIONS_FILE;
  const calls = () =>
    fs.existsSync(record) ? fs.readFileSync(record, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [];

  await withApp('notification-bus', async ({ driver }) => {
    await waitForBridge(driver);
    const call = async (cmd, args) => {
      const r = await bridgeCall(driver, cmd, args);
      check(r.ok, `${cmd}: ${JSON.stringify(r)}`);
      return r.value;
    };
    await call('update_notification_preferences', { input: { quiet_hours_start: '00:00', quiet_hours_end: '00:00', smart_notifications: false } });
    const account = await call('create_account', { input: { name: 'Conta Verde', type: 'checking', balance_cents: 0, color: '#22c55e' } });
    await call('create_transaction', {
      input: { account_id: account.id, transaction_type: 'expense', amount_cents: 4990, description: 'Academia <mensal> & cia', category: 'cat-other', date: await pageToday(driver), status: 'pending' },
    });
    await signedInApp(driver);
    await waitFor('the notification on the bus', async () => calls().length === 1);
    const [n] = calls();
    check(n.summary === 'Despesa vence hoje', JSON.stringify(n));
    // The body travels as text the service may read as markup.
    check(n.body === 'Academia &lt;mensal&gt; &amp; cia - Conta Verde: R$ 49,90 (vence hoje)', JSON.stringify(n));
    check(n.app_name.length > 0, 'no application name');
    await waitFor('the delivery mark', async () => (await call('get_notifications', {})).events.some((e) => e.delivered_at));
    await driver.execute(`window.dispatchEvent(new CustomEvent('morva:sync-pulled'))`);
    await sleep(1500);
    check(calls().length === 1, `shown again: ${JSON.stringify(calls())}`);
  });
} finally {
  service?.kill('SIGTERM');
  bus.kill('SIGTERM');
  fs.rmSync(tmp, { recursive: true, force: true });
}
