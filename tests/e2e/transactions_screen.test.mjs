// The transactions screen in the real program: Ctrl+N opens the form; an
// income, an expense, a transfer and a monthly series update the list, the
// badge and the account tiles; search, chips and the period narrow the list;
// the exported CSV carries a byte-order mark, the expected rows and a
// neutralised formula; a series row is edited alone and with the later ones,
// and deleted with its whole series.
import fs from 'node:fs';
import path from 'node:path';
import { bridgeCall, check, sleep, waitFor, withApp } from './harness.mjs';
import {
  CTRL,
  brl,
  chord,
  click,
  clickButton,
  exists,
  openScreen,
  pageToday,
  setValue,
  signedInApp,
  textOf,
  tile,
  typeInto,
  waitText,
} from './ui_actions.mjs';

const FORM = '[data-testid="new-transaction-form"]';
const EDIT = '[data-testid="edit-transaction-form"]';

const listed = (driver) =>
  driver.execute('return [...document.querySelectorAll(".tx-row[data-row-id]")].map((r) => r.dataset.description)');

async function waitRows(driver, want) {
  const sorted = [...want].sort();
  try {
    await waitFor(`rows ${JSON.stringify(want)}`, async () => JSON.stringify([...(await listed(driver))].sort()) === JSON.stringify(sorted), 10000);
  } catch (e) {
    throw new Error(`${e.message}; listed ${JSON.stringify(await listed(driver))}`);
  }
}

async function badgeMatches(driver) {
  await waitFor('the badge', async () => {
    const r = await bridgeCall(driver, 'get_transactions_count');
    return r.ok && (await textOf(driver, '[data-testid="transactions-badge"]')) === String(r.value);
  });
}

async function newTransaction(driver, { type, amount, description, account, transfer, destination, recurrence }) {
  await click(driver, '.chip-bar .primary-button');
  await waitFor('the new form', () => exists(driver, FORM));
  await setValue(driver, `${FORM} select[name="type"]`, type);
  await typeInto(driver, `${FORM} input[name="amount"]`, amount);
  await typeInto(driver, `${FORM} input[name="description"]`, description);
  if (account) await setValue(driver, `${FORM} select[name="account"]`, account);
  if (transfer) {
    await setValue(driver, `${FORM} select[name="transferKind"]`, transfer);
    if (destination) await setValue(driver, `${FORM} select[name="destination"]`, destination);
  }
  if (recurrence) await click(driver, `${FORM} [data-recurrence="${recurrence}"]`);
  await click(driver, `${FORM} [data-testid="transaction-submit"]`);
}

const formClosed = (driver, css = FORM) =>
  waitFor('the form to close', async () => !(await exists(driver, css)), 10000).catch(async (e) => {
    throw new Error(`${e.message}: ${await textOf(driver, `${css} [role="alert"]`)}`);
  });

await withApp('transactions-screen', async ({ driver, dataHome }) => {
  await signedInApp(driver);
  let r = await bridgeCall(driver, 'create_account', {
    input: { name: 'Itaú', type: 'checking', balance_cents: 100000, color: '#a3e635', bank_slug: 'itau' },
  });
  check(r.ok, `create_account ${JSON.stringify(r)}`);
  const itau = r.value.id;
  r = await bridgeCall(driver, 'create_account', { input: { name: 'Nubank', type: 'checking', balance_cents: 0, color: '#a855f7' } });
  const nubank = r.value.id;

  // Ctrl+N from another screen opens the transactions screen with the form.
  await chord(driver, CTRL, 'n');
  await waitFor('the new form', () => exists(driver, FORM));
  check((await textOf(driver, '[data-testid="titlebar-section"]')) === 'Transações', 'Ctrl+N did not open the screen');
  // The form checks its fields, in order.
  await click(driver, `${FORM} [data-testid="transaction-submit"]`);
  check((await textOf(driver, `${FORM} [role="alert"]`)) === 'Descrição obrigatória', 'no description text');
  await typeInto(driver, `${FORM} input[name="description"]`, 'x');
  await click(driver, `${FORM} [data-testid="transaction-submit"]`);
  check((await textOf(driver, `${FORM} [role="alert"]`)) === 'Valor inválido', 'no amount text');
  await setValue(driver, `${FORM} select[name="type"]`, 'transfer');
  await setValue(driver, `${FORM} select[name="transferKind"]`, 'between');
  await typeInto(driver, `${FORM} input[name="amount"]`, '5');
  await click(driver, `${FORM} [data-testid="transaction-submit"]`);
  check((await textOf(driver, `${FORM} [role="alert"]`)) === 'Selecione a conta de destino', 'no destination text');
  // A count typed key by key is not clamped halfway ("1" would become "2", then "24").
  await click(driver, `${FORM} [data-recurrence="installment"]`);
  await typeInto(driver, `${FORM} input[name="recurrenceCount"]`, '14');
  await waitFor('the installment preview', async () => ((await textOf(driver, FORM)) ?? '').includes('Parcelado em 14x de'));
  await click(driver, `${FORM} [data-recurrence="single"]`);
  // The date defaults to the local today.
  const today = await pageToday(driver);
  check((await driver.execute(`return document.querySelector('${FORM} input[name="date"]').value`)) === today.split('-').reverse().join('/'), 'date default');
  await clickButton(driver, 'Cancelar', 'new-transaction-form');

  // The richest account is selected; its opening balance is listed.
  await waitRows(driver, ['Saldo anterior']);
  await badgeMatches(driver);

  await newTransaction(driver, { type: 'income', amount: '250', description: 'Salário' });
  await formClosed(driver);
  await newTransaction(driver, { type: 'expense', amount: '50,25', description: '=SUM(A1:A9)' });
  await formClosed(driver);
  await newTransaction(driver, { type: 'transfer', amount: '100', description: 'Reserva', transfer: 'between', destination: nubank });
  await formClosed(driver);
  await waitRows(driver, ['Saldo anterior', 'Salário', '=SUM(A1:A9)', 'Reserva']);
  await badgeMatches(driver);
  await waitText(driver, '[data-testid="current-balance"]', `Saldo atual R$ 1.099,75`);
  await waitText(driver, '[data-testid="situation"] [data-row="closing"] td', brl('1.099,75'));

  // Search narrows the list; each keystroke is a request, the last answer shows.
  await typeInto(driver, 'input[name="search"]', 'Sal');
  await waitRows(driver, ['Saldo anterior', 'Salário']);
  await typeInto(driver, 'input[name="search"]', 'Salá');
  await waitRows(driver, ['Salário']);
  await driver.execute(`const el = document.querySelector('input[name="search"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, '');
    el.dispatchEvent(new Event('input', { bubbles: true }));`);
  await waitRows(driver, ['Saldo anterior', 'Salário', '=SUM(A1:A9)', 'Reserva']);

  // The period: the month before is empty; the year holds everything.
  const monthLabel = await textOf(driver, '[data-testid="period-label"]');
  await click(driver, 'button[aria-label="Período anterior"]');
  await waitFor('an empty month', async () => (await driver.execute('return document.body.innerText')).includes('Nenhuma transação encontrada.'));
  await click(driver, 'button[aria-label="Próximo período"]');
  await waitText(driver, '[data-testid="period-label"]', monthLabel);
  await waitRows(driver, ['Saldo anterior', 'Salário', '=SUM(A1:A9)', 'Reserva']);
  // The week: this week holds everything, the week before nothing.
  await clickButton(driver, 'Semana');
  await waitRows(driver, ['Saldo anterior', 'Salário', '=SUM(A1:A9)', 'Reserva']);
  const weekLabel = await textOf(driver, '[data-testid="period-label"]');
  await click(driver, 'button[aria-label="Período anterior"]');
  await waitFor('the week before', async () => (await textOf(driver, '[data-testid="period-label"]')) !== weekLabel);
  await waitFor('an empty week', async () => (await driver.execute('return document.body.innerText')).includes('Nenhuma transação encontrada.'));
  await sleep(700);
  check((await listed(driver)).length === 0, `the week before lists ${JSON.stringify(await listed(driver))}`);
  await click(driver, 'button[aria-label="Próximo período"]');
  await waitRows(driver, ['Saldo anterior', 'Salário', '=SUM(A1:A9)', 'Reserva']);
  await clickButton(driver, 'Mês');
  await waitText(driver, '[data-testid="period-label"]', monthLabel);

  // All accounts: the transfer shows once, as its sending row.
  await click(driver, '[data-testid="account-picker"]');
  await clickButton(driver, 'Todas as contas2 contas').catch(() =>
    driver.execute('document.querySelector(".picker-list button[role=option]").click()'));
  await waitRows(driver, ['Saldo anterior', 'Salário', '=SUM(A1:A9)', 'Reserva']);
  await waitText(driver, '[data-testid="current-balance"]', `Saldo atual R$ 1.199,75`);
  // Status chips count over the list.
  check(((await textOf(driver, '[data-chip="confirmed"]')) ?? '').endsWith('4'), 'confirmed chip count');
  check(((await textOf(driver, '[data-chip="pending"]')) ?? '').endsWith('0'), 'pending chip count');
  await click(driver, '[data-chip="pending"]');
  await waitFor('an empty pending list', async () => (await listed(driver)).length === 0);
  await click(driver, '[data-chip="all"]');

  // CSV export through the web view's download.
  const downloads = path.join(path.dirname(dataHome), 'downloads');
  fs.mkdirSync(downloads, { recursive: true });
  fs.writeFileSync(path.join(path.dirname(dataHome), 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const monthStart = today.slice(0, 8) + '01';
  await driver.execute(`window.__csv = null;
    const orig = URL.createObjectURL;
    URL.createObjectURL = (blob) => { blob.arrayBuffer().then((b) => { window.__csv = [...new Uint8Array(b)]; }); return orig(blob); };
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () { window.__csvName = this.download; return click.call(this); };`);
  await clickButton(driver, 'Exportar');
  const bytes = await waitFor('the CSV', () => driver.execute('return window.__csv'));
  check((await driver.execute('return window.__csvName')) === `morva-transacoes-${monthStart}.csv`, 'CSV file name');
  const buf = Buffer.from(bytes);
  check(buf[0] === 0xef && buf[1] === 0xbb && buf[2] === 0xbf, 'no UTF-8 byte-order mark');
  const lines = buf.subarray(3).toString('utf8').split('\n');
  check(lines[0] === 'Data,Descrição,Categoria,Conta,Tipo,Valor,Saldo Corrido', `header ${lines[0]}`);
  check(lines.length === 5, `lines ${JSON.stringify(lines)}`);
  const formula = lines.find((l) => l.includes('SUM'));
  check(formula && formula.split(',')[1] === "'=SUM(A1:A9)" && formula.includes(',Debito,50.25,'), `formula line ${formula}`);
  check(lines.some((l) => l.includes(',Salário,') && l.includes(',Credito,250.00,')), `income line ${JSON.stringify(lines)}`);
  // The screen says where the file went; that file holds the same bytes.
  const notice = await waitFor('the export notice', () => textOf(driver, '[data-testid="export-notice"]'));
  const savedPath = notice.replace(/^Arquivo salvo em /, '');
  check(savedPath === path.join(downloads, `morva-transacoes-${monthStart}.csv`), `notice ${notice}`);
  check(fs.readFileSync(savedPath).equals(buf), 'the saved file differs from the exported bytes');

  // Editing a plain row.
  await click(driver, '.tx-row[data-description="Salário"]');
  await waitFor('the edit form', () => exists(driver, EDIT));
  await typeInto(driver, `${EDIT} input[name="amount"]`, '300');
  await click(driver, `${EDIT} [data-testid="transaction-submit"]`);
  await formClosed(driver, EDIT);
  await waitText(driver, '[data-testid="current-balance"]', `Saldo atual R$ 1.249,75`);

  // A monthly series: twelve rows, one of them this month.
  const rent = async () => {
    const x = await bridgeCall(driver, 'get_transactions', { limit: 1000 });
    return x.value.filter((t) => t.description === 'Aluguel').sort((a, b) => (a.date < b.date ? -1 : 1));
  };
  await newTransaction(driver, { type: 'expense', amount: '1000', description: 'Aluguel', account: itau, recurrence: 'fixed' });
  await formClosed(driver);
  let rows = await rent();
  check(rows.length === 12 && rows[0].date === today && rows.every((t) => t.recurrence_group_id === rows[0].recurrence_group_id),
    `series rows ${JSON.stringify(rows.map((t) => t.date))}`);
  await waitRows(driver, ['Saldo anterior', 'Salário', '=SUM(A1:A9)', 'Reserva', 'Aluguel']);
  await badgeMatches(driver);
  await click(driver, '[data-chip="fixed"]');
  await waitRows(driver, ['Aluguel']);
  await click(driver, '[data-chip="fixed"]');

  // Editing one occurrence changes that row alone.
  const editSeriesRow = async (amount, scope) => {
    await click(driver, '.tx-row[data-description="Aluguel"]');
    await waitFor('the edit form', () => exists(driver, EDIT));
    check(((await textOf(driver, EDIT)) ?? '').includes('Esta é uma transação recorrente'), 'series mark in the form');
    await typeInto(driver, `${EDIT} input[name="amount"]`, amount);
    await click(driver, `${EDIT} [data-testid="transaction-submit"]`);
    await waitFor('the scope question', () => exists(driver, '[data-testid="edit-scope"]'));
    if (scope === 'future') {
      await driver.execute(`[...document.querySelectorAll('${EDIT} input[name="mode"]')][1].click()`);
    }
    await clickButton(driver, 'Confirmar', 'edit-transaction-form');
    await formClosed(driver, EDIT);
  };
  await editSeriesRow('1100', 'single');
  rows = await rent();
  check(rows[0].amount_cents === 110000 && rows.slice(1).every((t) => t.amount_cents === 100000),
    `after "Apenas esta" ${JSON.stringify(rows.map((t) => t.amount_cents))}`);

  // Next month, "Esta e as próximas" changes that row and the later ones.
  await click(driver, 'button[aria-label="Próximo período"]');
  await waitRows(driver, ['Aluguel']);
  await editSeriesRow('1200', 'future');
  rows = await rent();
  check(rows.length === 12 && rows[0].amount_cents === 110000 && rows.slice(1).every((t) => t.amount_cents === 120000),
    `after "Esta e as próximas" ${JSON.stringify(rows.map((t) => t.amount_cents))}`);

  // The accounts screen's tiles count this month's occurrence only.
  await openScreen(driver, 'accounts', 'Contas');
  await waitText(driver, tile('total'), brl('149,75'));

  // Deleting the whole series from one of its rows.
  await openScreen(driver, 'transactions', 'Transações');
  await waitFor('the account picker', () => exists(driver, '[data-testid="account-picker"] strong'));
  await click(driver, '[data-testid="account-picker"]');
  await click(driver, `[data-account-option="${itau}"]`);
  await waitFor('the series row', async () => (await listed(driver)).includes('Aluguel'), 10000).catch(async (e) => {
    const state = [await listed(driver), await textOf(driver, '[data-testid="account-picker"]'),
      await textOf(driver, '[data-testid="period-label"]'), await rent()];
    throw new Error(`${e.message}: ${JSON.stringify(state)}`);
  });
  await click(driver, '.tx-row[data-description="Aluguel"]');
  await waitFor('the edit form', () => exists(driver, EDIT));
  await clickButton(driver, 'Excluir', 'edit-transaction-form');
  await setValue(driver, `${EDIT} select[name="deleteMode"]`, 'all');
  await clickButton(driver, 'Excluir mesmo assim', 'edit-transaction-form');
  await formClosed(driver, EDIT);
  check((await rent()).length === 0, 'series rows left after "Todas da série"');
  await badgeMatches(driver);
  await openScreen(driver, 'accounts', 'Contas');
  await waitText(driver, tile('total'), brl('1.249,75'));
});
