// The cloud copy in the real program. Without cloud settings the
// synchronisation page says the data stays on this computer, the switch
// cannot be turned on and nothing is written anywhere. With the in-memory
// copy standing for a configured cloud: turning "Sincronizar dados entre
// dispositivos" on uploads every local record once and shows "Sincronizado"
// with the last sync time; a cloud that fails afterwards shows "Erro na
// sincronização" in the status only, never in the screens.
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { expectTidy, shot, windowSize } from './page_checks.mjs';
import { click, clickButton, exists, openProfilePanel, openScreen, signedInApp, textOf, typeInto } from './ui_actions.mjs';

const UID = 'local';
const SWITCH = '[role="switch"][aria-label="Sincronizar dados entre dispositivos"]';

async function ok(driver, cmd, args) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd}: ${JSON.stringify(r)}`);
  return r.value;
}

async function openSyncPage(driver) {
  await openProfilePanel(driver);
  await clickButton(driver, 'Sincronizacao');
  await waitFor('the switch', () => exists(driver, SWITCH));
}

const bodyText = (driver) => driver.execute('return document.body.innerText');

await withApp('cloud-sync', async ({ driver, display }) => {
  await signedInApp(driver);
  await ok(driver, 'create_account', {
    input: { name: 'Conta Corrente', type: 'checking', balance_cents: 250000, color: '#22c55e', bank_slug: 'itau' },
  });
  const poupanca = await ok(driver, 'create_account', {
    input: { name: 'Poupança', type: 'savings', balance_cents: 0, color: '#0ea5e9' },
  });
  await ok(driver, 'create_transaction', {
    input: {
      account_id: poupanca.id,
      transaction_type: 'income',
      amount_cents: 12345,
      description: 'Rendimento',
      category: 'cat-other',
      date: '2026-03-05',
    },
  });
  const accounts = await ok(driver, 'get_accounts');
  const transactions = await ok(driver, 'get_transactions', { limit: 100000 });

  // Every write the in-memory cloud copy takes, by path.
  await driver.execute(`
    const store = window.morvaTestCloudStore;
    const write = store.setDocument;
    window.cloudWrites = {};
    store.setDocument = (path, data, options) => {
      window.cloudWrites[path] = (window.cloudWrites[path] || 0) + 1;
      return write(path, data, options);
    };`);

  // No cloud settings: the page tells the truth and the switch stays off.
  await openSyncPage(driver);
  const page = await bodyText(driver);
  check(page.includes('Seus dados ficam somente neste computador. Não existe cópia na nuvem: nada sai desta máquina.'), 'the page says the data stays here');
  check(!page.includes('Dados sincronizados com a nuvem'), 'the page claims a cloud copy');
  check(!/Sincronizado|Última sincronização|Backup na nuvem/.test(page), `the page shows a sync that does not happen:\n${page}`);
  const sw = await driver.execute(
    `const s = document.querySelector(arguments[0]);
     const note = document.getElementById(s.getAttribute('aria-describedby'));
     return { disabled: s.disabled, checked: s.getAttribute('aria-checked'), note: note && note.textContent };`,
    [SWITCH],
  );
  check(sw.disabled && sw.checked === 'false', `the switch can be used: ${JSON.stringify(sw)}`);
  check(/não tem as configurações da nuvem/.test(sw.note ?? ''), `the switch does not say what is missing: ${JSON.stringify(sw)}`);
  await driver.execute(`document.querySelector(arguments[0]).click()`, [SWITCH]);
  for (const [w, h] of [
    [1440, 900],
    [720, 520],
  ]) {
    await windowSize(driver, w, h);
    await expectTidy(driver, `sync page without a cloud ${w}x${h}`);
    await shot(driver, display, `sync-no-cloud-${w}`);
  }
  await windowSize(driver, 1440, 900);
  check(!(await exists(driver, '.user-card .sync-dot')), 'the sidebar shows a sync status');
  check(!(await exists(driver, '[data-testid="profile-notice"]')), 'the disabled switch gave a notice');
  // The user's own document (terms, profile) is not finance data.
  const records = Object.keys(await driver.execute('return window.cloudWrites')).filter((p) => p.split('/').length > 2);
  check(records.length === 0, `records written to a cloud copy: ${records.join(', ')}`);
  await click(driver, '[data-testid="profile-panel"] [aria-label="Fechar"]');
  await waitFor('the panel to close', async () => !(await exists(driver, '[data-testid="profile-panel"]')));

  // From here the in-memory copy stands for a configured cloud.
  await driver.execute('window.morvaTestCloudStandIn()');
  await openSyncPage(driver);
  await waitFor('the page of a configured cloud', async () => (await bodyText(driver)).includes('Dados sincronizados com a nuvem'));
  check((await driver.execute(`return document.querySelector(arguments[0]).getAttribute('aria-checked')`, [SWITCH])) === 'false', 'the switch starts off');
  await click(driver, SWITCH);
  const notice = `Sincronizado: ${accounts.length} contas, ${transactions.length} transacoes.`;
  await waitFor(`the notice "${notice}"`, async () => (await textOf(driver, '[data-testid="profile-notice"]'))?.includes(notice));
  await waitFor('the status row', async () => /Sincronizado\s*Última sincronização: \d\d\/\d\d\/\d{4},? \d\d:\d\d/.test(await bodyText(driver)));

  const writes = await driver.execute('return window.cloudWrites');
  for (const [collection, rows] of [
    ['accounts', accounts],
    ['transactions', transactions],
  ]) {
    for (const r of rows) {
      const n = writes[`users/${UID}/${collection}/${r.id}`];
      check(n === 1, `${collection}/${r.id} written ${n} times`);
    }
  }
  const stored = await driver.execute(`return window.morvaTestCloudStore.getCollection('users/${UID}/accounts')`);
  check(stored.length === accounts.length, `${stored.length} account documents for ${accounts.length} accounts`);
  check(stored.every((d) => d.data._localId === d.id && typeof d.data._deviceId === 'string'), 'stamps on the documents');

  for (const [w, h] of [
    [1440, 900],
    [720, 520],
  ]) {
    await windowSize(driver, w, h);
    await expectTidy(driver, `sync page ${w}x${h}`);
    await shot(driver, display, `sync-on-${w}`);
  }
  await windowSize(driver, 1440, 900);
  await click(driver, '[data-testid="profile-panel"] [aria-label="Fechar"]');
  await waitFor('the panel to close', async () => !(await exists(driver, '[data-testid="profile-panel"]')));

  // The cloud fails: a new account is made all the same, the screen shows
  // no error, and the status tells.
  await driver.execute(`window.morvaTestCloudStore.setFailure('Serviço indisponível')`);
  await openScreen(driver, 'accounts', 'Contas');
  await clickButton(driver, 'Nova conta');
  await typeInto(driver, '[data-testid="new-account-dialog"] input[name="name"]', 'Nubank');
  await clickButton(driver, 'Criar conta', 'new-account-dialog');
  await waitFor('the dialog to close', async () => !(await exists(driver, '[data-testid="new-account-dialog"]')));
  check((await ok(driver, 'get_accounts')).some((a) => a.name === 'Nubank'), 'the account was made');
  await waitFor('the sidebar dot to tell', async () =>
    driver.execute(`const d = document.querySelector('.user-card .sync-dot'); return !!d && d.title === 'Erro na sincronização'`),
  );
  check(!(await bodyText(driver)).includes('Serviço indisponível'), 'the cloud failure reached a screen');
  check(!(await exists(driver, '.content [role="alert"]')), 'an error shows in the screen');

  await openSyncPage(driver);
  await waitFor('the error status', async () => /Erro na sincronização\s*Última sincronização: Erro na sincronização/.test(await bodyText(driver)));
  await shot(driver, display, 'sync-error');
});
