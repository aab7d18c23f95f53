// The bank statement import in the real program: an OFX file of six lines
// chosen through the file dialog, two of them already recorded in the
// account; one line classified as a transfer to another account and one as a
// monthly expense; the import adds exactly the selected rows, the series and
// the transfer pair, and the same file again adds nothing. The same lines as
// XLSX (chosen through the dialog) and as PDF (dragged from another window
// onto the drop area) give the same rows. MORVA_SHOTS=<dir> keeps screenshots.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { bridgeCall, check, sleep, waitFor, withApp } from './harness.mjs';
import { expectTidy, shot, windowSize } from './page_checks.mjs';
import { monthFrom, statementFolder, writeOfx, writeWithHelper } from './statement_files.mjs';
import { brl, click, clickButton, exists, openScreen, setValue, signedInApp, textOf, waitText } from './ui_actions.mjs';

const ROW_DIALOG = 'import-row-dialog';
const ESCAPE = '\uE00C';

async function call(driver, cmd, args = {}) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd} ${JSON.stringify(r)}`);
  return r.value;
}

const answerDialog = (driver, answer) => call(driver, 'automation_dialog_answer', { answer });

// Each table row as [date, description, type, conciliation, value].
const tableRows = (driver) =>
  driver.execute(`return [...document.querySelectorAll('[data-testid="import-table"] tbody tr[data-fitid]')].map((tr) => {
    const td = tr.querySelectorAll('td');
    return [td[1].textContent, td[2].querySelector('span').textContent, td[3].textContent, td[5].textContent, td[7].textContent,
      tr.querySelector('input[type="checkbox"]').checked];
  })`);

const rowOf = (memo) => `//*[@data-testid='import-table']//tr[.//td[3]/span[normalize-space()='${memo}']]`;

async function clickRow(driver, memo) {
  const el = await driver.request('POST', driver.s('/element'), { using: 'xpath', value: `${rowOf(memo)}/td[3]` });
  await driver.request('POST', driver.s(`/element/${Object.values(el)[0]}/click`), {});
  await waitFor('the row dialog', () => exists(driver, `[data-testid="${ROW_DIALOG}"]`), 5000);
}

async function press(driver, key) {
  await driver.request('POST', driver.s('/actions'), {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  });
  await driver.request('DELETE', driver.s('/actions'));
}

const importButton = (driver) => textOf(driver, '[data-testid="import-run"]');
const allTx = async (driver) => call(driver, 'get_transactions', { limit: 100000 });

// Opens the import from the transactions screen's "Atualizar / Importar".
async function importFromTransactions(driver, file) {
  await answerDialog(driver, file);
  await clickButton(driver, 'Atualizar / Importar');
  await waitFor('the classification table', () => exists(driver, '[data-testid="import-table"] tbody tr[data-fitid]'), 15000);
}

// Drags `file` with the X test pointer from a small window of its own onto
// the page point `to`, as a file manager would.
async function dragFile(driver, display, file, to) {
  const env = { ...process.env, DISPLAY: display };
  const source = spawn(process.env.MORVA_DRAG_SOURCE, [file, '1530', '960'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve, reject) => {
      source.stdout.on('data', (d) => d.toString().includes('ready') && resolve());
      source.on('exit', (code) => reject(new Error(`drag-source ended with ${code}`)));
    });
    const [wx, wy] = await driver.execute('return [window.screenX, window.screenY]');
    const xdo = (...args) => execFileSync('xdotool', args.map(String), { env });
    xdo('mousemove', 1560, 975);
    await sleep(200);
    xdo('mousedown', 1);
    for (let i = 1; i <= 12; i++) {
      xdo('mousemove', Math.round(1560 + ((wx + to.x - 1560) * i) / 12), Math.round(975 + ((wy + to.y - 975) * i) / 12));
      await sleep(60);
    }
    await sleep(300);
    xdo('mouseup', 1);
    await sleep(300);
  } finally {
    source.kill();
  }
}

const pad2 = (n) => String(n).padStart(2, '0');
const brDate = (iso) => `${iso.slice(8, 10)}/${iso.slice(5, 7)}/${iso.slice(0, 4)}`;

await withApp('bank-import', async ({ driver, display }) => {
  await signedInApp(driver);
  await windowSize(driver, 1440, 900);
  const itau = await call(driver, 'create_account', { input: { name: 'Itaú Corrente', type: 'checking', balance_cents: 0, color: '#f97316' } });
  const poup = await call(driver, 'create_account', { input: { name: 'Poupança Caixa', type: 'savings', balance_cents: 0, color: '#0ea5e9' } });

  // Last month, so no line is still to come.
  const month = monthFrom(new Date(), -1);
  const day = (d) => `${month}-${pad2(d)}`;
  const lines = [
    { date: day(3), memo: 'PADARIA PAO QUENTE', amount: -23.5, id: 'L1' },
    { date: day(5), memo: 'SALARIO ACME LTDA', amount: 5000, id: 'L2' },
    { date: day(6), memo: 'TED PARA POUPANCA', amount: -1000, id: 'L3' },
    { date: day(8), memo: 'ACADEMIA FORMA', amount: -99.9, id: 'L4' },
    { date: day(9), memo: 'MERCADO BOM PRECO', amount: -312.45, id: 'L5' },
    { date: day(12), memo: 'PIX RECEBIDO MARIA', amount: 150, id: 'L6' },
  ];
  // Two lines the account already holds, entered by hand.
  for (const [l, type] of [
    [lines[0], 'expense'],
    [lines[1], 'income'],
  ])
    await call(driver, 'create_transaction', {
      input: {
        account_id: itau.id,
        transaction_type: type,
        amount_cents: Math.round(Math.abs(l.amount) * 100),
        description: l.memo,
        category: 'cat-other',
        date: l.date,
        status: 'confirmed',
      },
    });

  const dir = statementFolder('bank-import');
  const ofx = writeOfx(path.join(dir, 'extrato.ofx'), lines);
  const xlsx = writeWithHelper('bank-xlsx', path.join(dir, 'conta.xlsx'), lines);
  const pdf = writeWithHelper('bank-pdf', path.join(dir, 'extrato.pdf'), lines);

  await openScreen(driver, 'transactions', 'Transações');
  await importFromTransactions(driver, ofx);
  await waitText(driver, '[data-testid="titlebar-section"]', 'Importar OFX');
  // Opened with the transactions screen's account, which holds two of the lines.
  await waitFor('two conciliated rows', async () => (await tableRows(driver)).filter((r) => r[3] === 'Conciliada').length === 2, 10000);
  let rows = await tableRows(driver);
  check(rows.length === 6, `six rows: ${JSON.stringify(rows)}`);
  const fromOfx = rows.map((r) => [r[0], r[1], r[2], r[4]]);
  check(
    JSON.stringify(fromOfx[1]) === JSON.stringify([brDate(day(5)), 'SALARIO ACME LTDA', 'Receita', `+${brl('5.000,00')}`]),
    `the salary row: ${JSON.stringify(fromOfx[1])}`,
  );

  // Another account holds none of them; the check runs again for each choice.
  await setValue(driver, 'select[name="classifyAccount"]', poup.id);
  await waitFor('no conciliated row', async () => (await tableRows(driver)).every((r) => r[3] === '-'), 10000);
  // Choosing the account marks the two lines it already holds.
  await setValue(driver, 'select[name="classifyAccount"]', itau.id);
  await waitFor('two conciliated rows', async () => (await tableRows(driver)).filter((r) => r[3] === 'Conciliada').length === 2, 10000);
  rows = await tableRows(driver);
  check(
    JSON.stringify(rows.slice(0, 2).map((r) => [r[1], r[5]])) === JSON.stringify([['PADARIA PAO QUENTE', false], ['SALARIO ACME LTDA', false]]),
    `the recorded lines come first, unselected: ${JSON.stringify(rows)}`,
  );
  await waitText(driver, '[data-testid="import-run"]', 'Importar 4 selecionadas');

  // The transfer: "Entre contas" to the savings account.
  await clickRow(driver, 'TED PARA POUPANCA');
  await click(driver, `[data-testid="${ROW_DIALOG}"] button[data-type="transfer"]`);
  await setValue(driver, `[data-testid="${ROW_DIALOG}"] select[name="transferKind"]`, 'between');
  await clickButton(driver, 'Confirmar', ROW_DIALOG);
  await waitText(driver, `[data-testid="${ROW_DIALOG}"] [role="alert"]`, 'Selecione a conta de destino');
  await setValue(driver, `[data-testid="${ROW_DIALOG}"] select[name="secondAccount"]`, poup.id);
  await shot(driver, display, 'bank-import-row-dialog');
  await clickButton(driver, 'Confirmar', ROW_DIALOG);
  await waitFor('the dialog to close', async () => !(await exists(driver, `[data-testid="${ROW_DIALOG}"]`)), 5000);

  // The gym: a monthly series; Esc leaves a dialog without a change.
  await clickRow(driver, 'ACADEMIA FORMA');
  await click(driver, `[data-testid="${ROW_DIALOG}"] button[data-recurrence="fixed"]`);
  await press(driver, ESCAPE);
  await waitFor('Esc to close the dialog', async () => !(await exists(driver, `[data-testid="${ROW_DIALOG}"]`)), 5000);
  check(!(await exists(driver, `${'[data-testid="import-table"]'} tr svg[aria-label="Recorrente"]`)), 'Esc changed the row');
  await clickRow(driver, 'ACADEMIA FORMA');
  await click(driver, `[data-testid="${ROW_DIALOG}"] button[data-recurrence="fixed"]`);
  await clickButton(driver, 'Confirmar', ROW_DIALOG);
  await waitFor('the dialog to close', async () => !(await exists(driver, `[data-testid="${ROW_DIALOG}"]`)), 5000);

  rows = await tableRows(driver);
  const ted = rows.find((r) => r[1] === 'TED PARA POUPANCA');
  check(ted[2] === 'Transferência' && ted[4] === `\u2212${brl('1.000,00')}`, `the transfer row: ${JSON.stringify(ted)}`);
  check(await exists(driver, '[data-testid="import-table"] tr svg[aria-label="Recorrente"]'), 'the series mark');
  // Entrada: the selected income; Saída: expenses and transfers without a partner account.
  await waitText(driver, '[data-total="income"]', `Entrada: ${brl('150,00')}`);
  await waitText(driver, '[data-total="outgoing"]', `Saída: ${brl('412,35')}`);
  await shot(driver, display, 'bank-import-classified');
  await expectTidy(driver, 'classification at 1440x900');
  await windowSize(driver, 720, 520);
  await shot(driver, display, 'bank-import-classified-small');
  await expectTidy(driver, 'classification at 720x520');
  await clickRow(driver, 'TED PARA POUPANCA');
  await shot(driver, display, 'bank-import-row-dialog-small');
  await expectTidy(driver, 'row dialog at 720x520');
  await press(driver, ESCAPE);
  await waitFor('Esc to close the dialog', async () => !(await exists(driver, `[data-testid="${ROW_DIALOG}"]`)), 5000);
  await windowSize(driver, 1440, 900);

  const before = await allTx(driver);
  await click(driver, '[data-testid="import-run"]');
  await waitText(driver, '[data-testid="titlebar-section"]', 'Transações');
  const after = await allTx(driver);
  const added = after.filter((t) => !before.some((b) => b.id === t.id));
  const named = (memo) => added.filter((t) => t.description === memo);
  const gym = named('ACADEMIA FORMA');
  check(gym.length >= 2 && new Set(gym.map((t) => t.recurrence_group_id)).size === 1 && gym[0].recurrence_group_id, `the series: ${JSON.stringify(gym)}`);
  const pair = named('TED PARA POUPANCA');
  check(
    pair.length === 2 && pair.some((t) => t.account_id === itau.id && t.transfer_role === 'out') && pair.some((t) => t.account_id === poup.id && t.transfer_role === 'in'),
    `the transfer pair: ${JSON.stringify(pair)}`,
  );
  check(named('MERCADO BOM PRECO').length === 1 && named('PIX RECEBIDO MARIA').length === 1, 'the two single rows');
  check(added.length === 4 + gym.length, `exactly the selected rows: ${JSON.stringify(added.map((t) => t.description))}`);
  const last = JSON.parse(await driver.execute('return localStorage.getItem("morva_last_import")'));
  check(last && last.date === new Date().toISOString().slice(0, 10) && last.skipped === 0 && last.inserted >= 3 + gym.length, `last import ${JSON.stringify(last)}`);

  // The same file again: every line is already there.
  await importFromTransactions(driver, ofx);
  await waitFor('six conciliated rows', async () => (await tableRows(driver)).every((r) => r[3] === 'Conciliada'), 10000);
  await waitText(driver, '[data-testid="import-run"]', 'Importar 0 selecionadas');
  // Even selected by hand, nothing is written twice.
  await click(driver, '[data-testid="import-table"] thead input[type="checkbox"]');
  await waitText(driver, '[data-testid="import-run"]', 'Importar 6 selecionadas');
  await click(driver, '[data-testid="import-run"]');
  await waitText(driver, '[data-testid="titlebar-section"]', 'Transações');
  check((await allTx(driver)).length === after.length, 'the second import added rows');

  // The same lines as a workbook and as a PDF statement read the same, into an empty account.
  const carteira = await call(driver, 'create_account', { input: { name: 'Carteira', type: 'cash', balance_cents: 0, color: '#a3e635' } });
  const sorted = (list) => list.map((r) => JSON.stringify(r)).sort();
  await importFromTransactions(driver, xlsx);
  await setValue(driver, 'select[name="classifyAccount"]', carteira.id);
  await sleep(500);
  rows = await tableRows(driver);
  check(
    JSON.stringify(sorted(rows.map((r) => [r[0], r[1], r[2], r[4]]))) === JSON.stringify(sorted(fromOfx)),
    `the workbook's rows: ${JSON.stringify(rows)}`,
  );

  // Cancelar: back to the idle view, where a file dropped on the area is read.
  await clickButton(driver, 'Cancelar');
  await waitFor('the idle view', () => exists(driver, '[data-testid="statement-drop"]'), 5000);
  const center = await driver.execute(`const r = document.querySelector('[data-testid="statement-drop"]').getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), top: Math.round(r.top) }`);
  await call(driver, 'automation_emit', { event: 'morva://drag-drop', payload: { paths: [pdf], position: { x: center.x, y: center.top - 40 } } });
  await sleep(800);
  check(await exists(driver, '[data-testid="statement-drop"]'), 'a file dropped beside the area was read');
  await shot(driver, display, 'bank-import-idle');
  await dragFile(driver, display, pdf, center);
  await waitFor('the dropped statement', () => exists(driver, '[data-testid="import-table"] tbody tr[data-fitid]'), 15000);
  rows = await tableRows(driver);
  check(
    JSON.stringify(sorted(rows.map((r) => [r[0], r[1], r[2], r[4]]))) === JSON.stringify(sorted(fromOfx)),
    `the PDF's rows: ${JSON.stringify(rows)}`,
  );

  // The idle view's own button opens the file dialog too.
  await clickButton(driver, 'Cancelar');
  await waitFor('the idle view', () => exists(driver, '[data-testid="statement-drop"]'), 5000);
  await answerDialog(driver, ofx);
  await clickButton(driver, 'Selecionar extrato');
  await waitFor('the chosen statement', async () => (await tableRows(driver)).length === 6, 15000);
  fs.rmSync(dir, { recursive: true, force: true });
});
