// The import screens with the files that broke them: a 50 MB statement
// (about 118,000 lines) is refused before its preview within seconds, the
// web process staying well under 1 GB, and the screen keeps answering; a
// statement of 5,000 lines previews a screenful of rows at a time, its value
// column in view at 720x520, and "Cancelar" answers at once; an empty file
// and a picture renamed .ofx say that they hold no line, in the bank and the
// card import alike. MORVA_SHOTS=<dir> keeps screenshots.
import fs from 'node:fs';
import path from 'node:path';
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { expectTidy, shot, windowSize } from './page_checks.mjs';
import { monthFrom, statementFolder } from './statement_files.mjs';
import { click, clickButton, exists, openScreen, setValue, signedInApp, textOf, waitText } from './ui_actions.mjs';

const NO_LINES = 'Nenhum lançamento encontrado neste arquivo';
const CARD_DIALOG = 'card-import-dialog';

async function call(driver, cmd, args = {}) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd} ${JSON.stringify(r)}`);
  return r.value;
}

// `count` lines of about `size` bytes each, in one statement.
function bigOfx(file, count, size, month) {
  const parts = ['OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nCHARSET:1252\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>'];
  parts.push('<BANKACCTFROM><BANKID>104<ACCTID>0001-2</BANKACCTFROM><BANKTRANLIST>\n');
  const pad = 'X'.repeat(Math.max(0, size - 150));
  for (let i = 0; i < count; i++) {
    const day = String(1 + (i % 28)).padStart(2, '0');
    parts.push(
      `<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>${month}${day}120000[-3:BRT]\n<TRNAMT>-${1 + (i % 900)}.${String(i % 100).padStart(2, '0')}\n` +
        `<FITID>${String(i).padStart(12, '0')}\n<MEMO>PIX ENVIADO ${i} ${pad}\n</STMTTRN>\n`,
    );
  }
  parts.push('</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n');
  fs.writeFileSync(file, parts.join(''));
  return file;
}

// The largest resident size the app's web processes reached, in MiB: the
// processes of this test's own program, told apart by its data folder.
function webPeakMiB(dataHome) {
  let peak = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess')) continue;
      if (!fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`XDG_DATA_HOME=${dataHome}`)) continue;
      const hwm = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (hwm) peak = Math.max(peak, Number(hwm[1]) / 1024);
    } catch {
      // a process that ended meanwhile
    }
  }
  return peak;
}

async function chooseFile(driver, file, button = 'Selecionar extrato', scope) {
  await call(driver, 'automation_dialog_answer', { answer: file });
  await clickButton(driver, button, scope);
}

await withApp('import-limits', async ({ driver, display, dataHome }) => {
  await signedInApp(driver);
  await windowSize(driver, 1440, 900);
  const account = await call(driver, 'create_account', { input: { name: 'Caixa Corrente', type: 'checking', balance_cents: 0, color: '#0ea5e9' } });
  const dir = statementFolder('import-limits');
  const month = monthFrom(new Date(), -1).replace('-', '');
  const huge = bigOfx(path.join(dir, 'enorme.ofx'), 118067, 445, month);
  check(fs.statSync(huge).size > 50e6, `a 50 MB file: ${fs.statSync(huge).size}`);
  const long = bigOfx(path.join(dir, 'longo.ofx'), 5000, 200, month);
  const empty = path.join(dir, 'vazio.ofx');
  fs.writeFileSync(empty, '');
  const picture = path.join(dir, 'foto.ofx');
  fs.writeFileSync(picture, Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 0x10]), Buffer.from('JFIF\0'), Buffer.alloc(4096, 0x5a)]));

  await openScreen(driver, 'transactions', 'Transações');
  await call(driver, 'automation_dialog_answer', { answer: empty });
  await clickButton(driver, 'Atualizar / Importar');
  await waitText(driver, '[data-testid="titlebar-section"]', 'Importar OFX');
  await waitText(driver, '.import-idle [role="alert"]', NO_LINES);
  check(!(await exists(driver, '[data-testid="import-table"]')), 'an empty file opened a table');
  await setValue(driver, 'select[name="importAccount"]', account.id);
  await chooseFile(driver, picture);
  await waitFor('the picture refused', async () => (await textOf(driver, '[data-testid="statement-drop"]')).includes('Selecionar extrato') && !(await exists(driver, '[data-testid="import-table"]')), 10000);
  await waitText(driver, '.import-idle [role="alert"]', NO_LINES);
  await shot(driver, display, 'import-limits-empty');

  // The 50 MB statement: refused before any preview, within seconds.
  const started = Date.now();
  await chooseFile(driver, huge);
  await waitFor(
    'the refusal',
    async () => ((await exists(driver, '.import-idle [role="alert"]')) ? (await textOf(driver, '.import-idle [role="alert"]')).startsWith('Este extrato tem 118.067 lançamentos') : false),
    20000,
  );
  const seconds = (Date.now() - started) / 1000;
  check(seconds < 10, `the refusal took ${seconds} s`);
  const refusal = await textOf(driver, '.import-idle [role="alert"]');
  check(refusal.includes('20.000') && !(await exists(driver, '[data-testid="import-table"]')), refusal);
  const peak = webPeakMiB(dataHome);
  check(peak > 0 && peak < 1024, `web process peak ${peak} MiB`);
  console.log(`50 MB statement refused in ${seconds.toFixed(2)} s; web process peak ${peak.toFixed(0)} MiB`);
  await shot(driver, display, 'import-limits-refused');
  await windowSize(driver, 720, 520);
  await shot(driver, display, 'import-limits-refused-small');
  await expectTidy(driver, 'the refusal at 720x520');
  await windowSize(driver, 1440, 900);

  // 5,000 lines: a screenful of rows in the page, the last one reached by scrolling.
  await chooseFile(driver, long);
  await waitFor('the long table', async () => (await exists(driver, '[data-testid="import-table"][data-count="5000"]')), 20000);
  await waitText(driver, '[data-testid="import-run"]', 'Importar 5000 selecionadas');
  const drawn = () => driver.execute('return document.querySelectorAll(\'[data-testid="import-table"] tbody tr[data-fitid]\').length');
  check((await drawn()) < 120, `rows in the page: ${await drawn()}`);
  await driver.execute('const s = document.querySelector(".import-table-scroll"); s.scrollTop = s.scrollHeight;');
  await waitFor('the last line', () => exists(driver, '[data-testid="import-table"] tr[data-fitid="000000004999"]'), 5000);
  check((await drawn()) < 120, `rows in the page at the end: ${await drawn()}`);
  await shot(driver, display, 'import-limits-long');

  // At the smallest window the value column stays in view, without a sideways scroll.
  await windowSize(driver, 720, 520);
  const layout = await driver.execute(`const s = document.querySelector('.import-table-scroll');
    const v = document.querySelector('[data-testid="import-table"] th.col-value').getBoundingClientRect();
    const r = s.getBoundingClientRect();
    return { wide: s.scrollWidth - s.clientWidth, right: v.right - r.right, width: v.width }`);
  check(layout.wide <= 1 && layout.right <= 1 && layout.width > 60, `the value column at 720x520: ${JSON.stringify(layout)}`);
  await shot(driver, display, 'import-limits-long-small');
  await expectTidy(driver, 'a long table at 720x520');
  await windowSize(driver, 1440, 900);

  // "Cancelar" answers at once.
  const before = Date.now();
  await clickButton(driver, 'Cancelar');
  await waitFor('the idle view', () => exists(driver, '[data-testid="statement-drop"]'), 5000);
  check(Date.now() - before < 3000, `Cancelar took ${Date.now() - before} ms`);

  // The card import says the same of an empty file.
  await call(driver, 'create_card', {
    input: { name: 'Cartão Azul', brand: 'visa', color: '#1e293b', credit_limit_cents: 100000, closing_day: 5, due_day: 12, linked_account_id: account.id },
  });
  await openScreen(driver, 'cards', 'Cartões');
  await waitFor('the card', () => exists(driver, '[data-testid="card-import-open"]:not([disabled])'), 10000);
  await click(driver, '[data-testid="card-import-open"]');
  await waitFor('the import dialog', () => exists(driver, `[data-testid="${CARD_DIALOG}"]`), 5000);
  await chooseFile(driver, empty, 'Selecionar arquivo', CARD_DIALOG);
  await waitText(driver, `[data-testid="${CARD_DIALOG}"] [role="alert"]`, NO_LINES);
  await chooseFile(driver, huge, 'Selecionar arquivo', CARD_DIALOG);
  await waitFor('the card refusal', async () => (await textOf(driver, `[data-testid="${CARD_DIALOG}"] [role="alert"]`)).startsWith('Este extrato tem 118.067'), 20000);
  await shot(driver, display, 'import-limits-card-refused');
  check(webPeakMiB(dataHome) < 1024, `web process peak ${webPeakMiB(dataHome)} MiB`);
  fs.rmSync(dir, { recursive: true, force: true });
});
