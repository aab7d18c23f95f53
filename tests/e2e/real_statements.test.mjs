// Statement files as real banks write them, through the real import screen:
// a file with lines the reader cannot read whole (a "SALDO DIA" pseudo-line
// with the amount " . ", a day that does not exist) shows them unselectable
// with their reason and imports the others, a CREDIT line with a negative
// amount goes in as money out, and the same file again adds nothing; a file
// holding two accounts' statements asks which one to import and never mixes
// them. MORVA_SHOTS=<dir> keeps screenshots at 1440x900 and 720x520.
import fs from 'node:fs';
import path from 'node:path';
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { expectTidy, shot, windowSize } from './page_checks.mjs';
import { monthFrom, statementFolder } from './statement_files.mjs';
import { brl, click, clickButton, exists, openScreen, setValue, signedInApp, waitText } from './ui_actions.mjs';

async function call(driver, cmd, args = {}) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd} ${JSON.stringify(r)}`);
  return r.value;
}

const block = (type, posted, amount, fitid, memo) =>
  `<STMTTRN><TRNTYPE>${type}<DTPOSTED>${posted}<TRNAMT>${amount}${fitid ? `<FITID>${fitid}` : ''}<MEMO>${memo}</STMTTRN>\n`;

const statement = (acctid, lines) =>
  `<STMTTRNRS><STMTRS><CURDEF>BRL<BANKACCTFROM><BANKID>104<ACCTID>${acctid}<ACCTTYPE>CHECKING</BANKACCTFROM>` +
  `<BANKTRANLIST>\n${lines}</BANKTRANLIST></STMTRS></STMTTRNRS>`;

const ofxFile = (file, statements) => {
  fs.writeFileSync(
    file,
    `OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nCHARSET:1252\n\n<OFX><BANKMSGSRSV1>${statements.join('')}</BANKMSGSRSV1></OFX>\n`,
  );
  return file;
};

// Each row as {date, text, problem, type, conc, value, selected, disabled}.
const tableRows = (driver) =>
  driver.execute(`return [...document.querySelectorAll('[data-testid="import-table"] tbody tr[data-fitid]')].map((tr) => {
    const td = tr.querySelectorAll('td');
    const box = tr.querySelector('input[type="checkbox"]');
    return { date: td[1].textContent, text: td[2].querySelector('span').textContent,
      problem: td[2].querySelector('.problem-text')?.textContent ?? null, type: td[3].textContent,
      conc: td[5].textContent, value: td[7].textContent, selected: box.checked, disabled: box.disabled };
  })`);

async function openImport(driver, file) {
  await call(driver, 'automation_dialog_answer', { answer: file });
  await clickButton(driver, 'Atualizar / Importar');
  await waitText(driver, '[data-testid="titlebar-section"]', 'Importar OFX');
}

const waitTable = (driver, n) =>
  waitFor(`${n} rows in the table`, async () => (await tableRows(driver)).length === n, 15000);

const pad2 = (n) => String(n).padStart(2, '0');

await withApp('real-statements', async ({ driver, display }) => {
  await signedInApp(driver);
  await windowSize(driver, 1440, 900);
  const caixa = await call(driver, 'create_account', { input: { name: 'Caixa Corrente', type: 'checking', balance_cents: 0, color: '#0ea5e9' } });
  const poup = await call(driver, 'create_account', { input: { name: 'Poupança', type: 'savings', balance_cents: 0, color: '#a3e635' } });
  const month = monthFrom(new Date(), -1);
  const day = (d) => `${month.replace('-', '')}${pad2(d)}`;
  const dir = statementFolder('real-statements');

  // --- a file with lines the reader cannot read whole ---------------------------
  const messy = ofxFile(path.join(dir, 'caixa.ofx'), [
    statement(
      '00012345-6',
      block('DEBIT', day(3), '-100,00', 'C1', 'PAG BOLETO LUZ') +
        block('OTHER', day(3), ' . ', 'C2', 'SALDO DIA') +
        block('CREDIT', day(4), '-1990.84', 'C3', 'RESGATE AUTOMATICO') +
        block('CREDIT', day(5), 'R$ 2.500,00', 'C4', 'CRED SALARIO') +
        block('DEBIT', '20240230', '-5,00', 'C5', 'DATA ERRADA') +
        block('DEBIT', day(6), '-12,50', '', 'PADARIA &amp; CAFE'),
    ),
  ]);
  await openScreen(driver, 'transactions', 'Transações');
  await openImport(driver, messy);
  await waitTable(driver, 6);
  await setValue(driver, 'select[name="classifyAccount"]', caixa.id);
  let rows = await tableRows(driver);
  const byText = (t) => rows.find((r) => r.text === t);
  check(byText('SALDO DIA').problem === 'Valor invalido: "."' && byText('SALDO DIA').disabled && !byText('SALDO DIA').selected, `the pseudo-line: ${JSON.stringify(rows)}`);
  check(byText('DATA ERRADA').problem === 'Data invalida: 20240230' && byText('DATA ERRADA').disabled, `the impossible day: ${JSON.stringify(rows)}`);
  const resgate = byText('RESGATE AUTOMATICO');
  check(resgate.type === 'Despesa' && resgate.value === `\u2212${brl('1.990,84')}`, `a negative CREDIT is money out: ${JSON.stringify(resgate)}`);
  check(byText('CRED SALARIO').value === `+${brl('2.500,00')}`, `currency marks: ${JSON.stringify(rows)}`);
  check(!!byText('PADARIA & CAFE'), `decoded text: ${JSON.stringify(rows)}`);
  await waitText(driver, '[data-testid="import-run"]', 'Importar 4 selecionadas');
  // Selecting all leaves the unreadable lines out.
  await click(driver, '[data-testid="import-table"] thead input[type="checkbox"]');
  await click(driver, '[data-testid="import-table"] thead input[type="checkbox"]');
  await waitText(driver, '[data-testid="import-run"]', 'Importar 4 selecionadas');
  // A click on an unreadable line opens nothing.
  await click(driver, '[data-testid="import-table"] tr.problem td.desc');
  check(!(await exists(driver, '[data-testid="import-row-dialog"]')), 'an unreadable line opened the row dialog');
  await waitText(driver, '[data-total="outgoing"]', `Saída: ${brl('2.103,34')}`);
  await shot(driver, display, 'real-statements-problems');
  await expectTidy(driver, 'problem lines at 1440x900');
  await windowSize(driver, 720, 520);
  await shot(driver, display, 'real-statements-problems-small');
  await expectTidy(driver, 'problem lines at 720x520');
  await windowSize(driver, 1440, 900);

  await click(driver, '[data-testid="import-run"]');
  await waitText(driver, '[data-testid="titlebar-section"]', 'Transações');
  const inCaixa = async () => (await call(driver, 'get_transactions', { limit: 100000 })).filter((t) => t.account_id === caixa.id);
  let stored = await inCaixa();
  check(
    JSON.stringify(stored.map((t) => t.description).sort()) === JSON.stringify(['CRED SALARIO', 'PADARIA & CAFE', 'PAG BOLETO LUZ', 'RESGATE AUTOMATICO']),
    `the four readable lines: ${JSON.stringify(stored.map((t) => t.description))}`,
  );
  const signed = stored.reduce((s, t) => s + (t.transaction_type === 'income' ? t.amount_cents : -t.amount_cents), 0);
  check(signed === -10000 - 199084 + 250000 - 1250, `the lines' sum: ${signed}`);

  // The same file again: every readable line is already there.
  await openImport(driver, messy);
  await waitTable(driver, 6);
  await setValue(driver, 'select[name="classifyAccount"]', caixa.id);
  await waitFor('four conciliated rows', async () => (await tableRows(driver)).filter((r) => r.conc === 'Conciliada').length === 4, 10000);
  await waitText(driver, '[data-testid="import-run"]', 'Importar 0 selecionadas');
  await clickButton(driver, 'Cancelar');
  await waitFor('the idle view', () => exists(driver, '[data-testid="statement-drop"]'), 5000);

  // --- a file with two accounts' statements -------------------------------------
  const two = ofxFile(path.join(dir, 'duas-contas.ofx'), [
    statement('1111-1', block('DEBIT', day(7), '-50,00', '1', 'MERCADO') + block('CREDIT', day(8), '1000,00', '2', 'SALARIO')),
    statement('2222-2', block('DEBIT', day(7), '-800,00', '1', 'ALUGUEL')),
  ]);
  await openScreen(driver, 'transactions', 'Transações');
  await openImport(driver, two);
  await waitFor('the statement choice', () => exists(driver, '[data-testid="statement-choice"]'), 15000);
  await waitText(driver, '[data-testid="statement-choice"] h3', 'Este arquivo traz extratos de 2 contas');
  await shot(driver, display, 'real-statements-choice');
  await expectTidy(driver, 'statement choice at 1440x900');
  await windowSize(driver, 720, 520);
  await shot(driver, display, 'real-statements-choice-small');
  await expectTidy(driver, 'statement choice at 720x520');
  await windowSize(driver, 1440, 900);

  const importStatement = async (acctid, account, n) => {
    await click(driver, `[data-testid="statement-choice"] button[data-acctid="${acctid}"]`);
    await waitTable(driver, n);
    await waitText(driver, '[data-testid="chosen-statement"] span', `Extrato da conta ${acctid} · ${acctid === '1111-1' ? 1 : 2} de 2`);
    await setValue(driver, 'select[name="classifyAccount"]', account);
    await waitText(driver, '[data-testid="import-run"]', `Importar ${n} selecionadas`);
    await click(driver, '[data-testid="import-run"]');
    await waitText(driver, '[data-testid="titlebar-section"]', 'Transações');
  };
  await importStatement('1111-1', caixa.id, 2);
  await openImport(driver, two);
  await waitFor('the statement choice', () => exists(driver, '[data-testid="statement-choice"]'), 15000);
  await importStatement('2222-2', poup.id, 1);

  const all = await call(driver, 'get_transactions', { limit: 100000 });
  const names = (id) => all.filter((t) => t.account_id === id).map((t) => t.description).sort();
  check(JSON.stringify(names(poup.id)) === JSON.stringify(['ALUGUEL']), `the second statement alone: ${JSON.stringify(names(poup.id))}`);
  stored = await inCaixa();
  check(stored.filter((t) => ['MERCADO', 'SALARIO'].includes(t.description)).length === 2 && stored.length === 6, `the first statement: ${JSON.stringify(names(caixa.id))}`);

  // Each statement again into its account: all recorded. "Trocar extrato" goes back to the choice.
  await openImport(driver, two);
  await waitFor('the statement choice', () => exists(driver, '[data-testid="statement-choice"]'), 15000);
  await click(driver, '[data-testid="statement-choice"] button[data-acctid="2222-2"]');
  await waitTable(driver, 1);
  await setValue(driver, 'select[name="classifyAccount"]', poup.id);
  await waitFor('the rent recorded', async () => (await tableRows(driver))[0].conc === 'Conciliada', 10000);
  await clickButton(driver, 'Trocar extrato');
  await click(driver, '[data-testid="statement-choice"] button[data-acctid="1111-1"]');
  await waitTable(driver, 2);
  await setValue(driver, 'select[name="classifyAccount"]', caixa.id);
  await waitFor('both recorded', async () => (await tableRows(driver)).every((r) => r.conc === 'Conciliada'), 10000);
  await waitText(driver, '[data-testid="import-run"]', 'Importar 0 selecionadas');
  fs.rmSync(dir, { recursive: true, force: true });
});
