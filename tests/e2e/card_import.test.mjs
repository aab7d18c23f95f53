// The card statement import in the real program, from the cards screen's
// "Importar fatura": a Sicredi card workbook with an installment purchase
// "03/10", a refund, a plain purchase and an invoice payment; the target
// months per row and globally with their "→ até" months, the footer, the
// refusal of a payment without its account and its account chosen in the row
// dialog; the import lands in the chosen invoices, the screen's totals
// follow, and the same statement again shows every line as recorded
// (unselected, the purchase moved to another invoice found there too) and
// adds nothing.
// MORVA_SHOTS=<dir> keeps screenshots.
import fs from 'node:fs';
import path from 'node:path';
import { bridgeCall, check, sleep, waitFor, withApp } from './harness.mjs';
import { expectTidy, shot, windowSize } from './page_checks.mjs';
import { monthFrom, shortMonth, statementFolder, writeWithHelper } from './statement_files.mjs';
import { brl, click, clickButton, exists, openScreen, setValue, signedInApp, textOf, waitText } from './ui_actions.mjs';

const DIALOG = 'card-import-dialog';
const ESCAPE = '\uE00C';

async function call(driver, cmd, args = {}) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd} ${JSON.stringify(r)}`);
  return r.value;
}

// Each row as [description, installments, invoice cell, value, selected].
const tableRows = (driver) =>
  driver.execute(`return [...document.querySelectorAll('[data-testid="import-table"] tbody tr[data-fitid]')].map((tr) => {
    const td = tr.querySelectorAll('td');
    const n = td[6].querySelector('input');
    return [td[2].querySelector('span').textContent, n ? n.value : td[6].textContent, td[7].textContent, td[8].textContent,
      tr.querySelector('input[type="checkbox"]').checked];
  })`);

const rowSel = (fitidPart) => `[data-testid="import-table"] tbody tr[data-fitid*="${fitidPart}"]`;

async function press(driver, key) {
  await driver.request('POST', driver.s('/actions'), {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  });
  await driver.request('DELETE', driver.s('/actions'));
}

const openTotal = (driver) => textOf(driver, '[data-testid="open-total"]');

await withApp('card-import', async ({ driver, display }) => {
  await signedInApp(driver);
  await windowSize(driver, 1440, 900);
  const bank = await call(driver, 'create_account', { input: { name: 'Itaú Corrente', type: 'checking', balance_cents: 0, color: '#f97316' } });
  const card = await call(driver, 'create_card', {
    input: { name: 'Sicredi Black', brand: 'visa', color: '#1e293b', credit_limit_cents: 1000000, closing_day: 5, due_day: 12, linked_account_id: bank.id },
  });

  const now = new Date();
  const viewed = monthFrom(now, 0);
  const next = monthFrom(now, 1);
  const last = monthFrom(new Date(Number(next.slice(0, 4)), Number(next.slice(5, 7)) - 1, 15), 7);
  const day = `${monthFrom(now, -1)}-20`;
  const dir = statementFolder('card-import');
  const sheet = writeWithHelper('card-xlsx', path.join(dir, 'fatura.xlsx'), [
    { date: day, memo: 'LOJA MOVEIS', amount: 150, parcela: '03/10' },
    { date: day, memo: 'ESTORNO LOJA X', amount: -30 },
    { date: day, memo: 'PADARIA DO ZE', amount: 25.9 },
    { date: day, memo: 'PAGAMENTO FATURA', amount: -500 },
  ]);

  await openScreen(driver, 'cards', 'Cartões');
  await waitFor('the card', () => exists(driver, '[data-testid="card-import-open"]:not([disabled])'), 10000);
  const totalBefore = await openTotal(driver);
  await click(driver, '[data-testid="card-import-open"]');
  await waitFor('the import dialog', () => exists(driver, `[data-testid="${DIALOG}"]`), 5000);
  const dialogText = await textOf(driver, `[data-testid="${DIALOG}"]`);
  for (const t of ['Importar fatura · Sicredi Black', 'Fatura de destino', 'Importar extrato do cartão', 'Arraste ou selecione', 'OFX · QFX · XLS · XLSX (Sicredi)'])
    check(dialogText.includes(t), `the dialog shows ${t}: ${dialogText}`);

  // Another format is refused by its extension.
  await call(driver, 'automation_dialog_answer', { answer: path.join(dir, 'extrato.CSV') });
  await clickButton(driver, 'Selecionar arquivo', DIALOG);
  await waitText(driver, `[data-testid="${DIALOG}"] [role="alert"]`, 'Formato não suportado. Use OFX, QFX, XLS ou XLSX.');

  // The target month one step on: every row follows it.
  await click(driver, `[data-testid="${DIALOG}"] .target-month button[aria-label="Próximo mês"]`);
  await waitFor('the next month', async () => (await textOf(driver, `[data-testid="${DIALOG}"] .target-month`)).includes('≠ mês atual'), 5000);
  await call(driver, 'automation_dialog_answer', { answer: sheet });
  await clickButton(driver, 'Selecionar arquivo', DIALOG);
  await waitFor('the rows', () => exists(driver, '[data-testid="import-table"] tbody tr[data-fitid]'), 15000);
  let rows = await tableRows(driver);
  check(rows.length === 4, JSON.stringify(rows));
  const body = await textOf(driver, `[data-testid="${DIALOG}"]`);
  check(body.includes('4 lançamentos importados · 2 créditos/pagamentos ignorados (pré-desmarcados)'), `the credit note: ${body}`);
  const [loja, estorno, padaria, pagamento] = rows;
  check(loja[1] === '10' && loja[2].startsWith(shortMonth(next)) && loja[2].includes(`→ até ${shortMonth(last)}`) && loja[4], `installment row: ${JSON.stringify(loja)}`);
  check(estorno[1] === '—' && estorno[3] === `\u2212${brl('30,00')}` && !estorno[4], `refund row: ${JSON.stringify(estorno)}`);
  check(padaria[3] === brl('25,90') && padaria[4], `purchase row: ${JSON.stringify(padaria)}`);
  check(!pagamento[4], 'the payment starts unselected');

  // The purchase goes to the viewed month's invoice instead; "resetar" offers the global one back.
  await click(driver, `${rowSel('PADARIA')} .invoice-month button[data-month]`);
  await setValue(driver, `${rowSel('PADARIA')} .invoice-month input`, viewed);
  await driver.execute('document.activeElement.blur()');
  await waitFor('the row month', async () => (await textOf(driver, `${rowSel('PADARIA')} .invoice-month`)).startsWith(shortMonth(viewed)), 5000);
  check(await exists(driver, `${rowSel('PADARIA')} button[title="Resetar para mês global"]`), 'resetar');
  await click(driver, `${rowSel('ESTORNO')} input[type="checkbox"]`);
  await waitText(driver, '[data-total="credits"]', `Créditos: -${brl('30,00')}`);
  await waitText(driver, '[data-total="purchases"]', `Compras: ${brl('175,90')}`);
  check(
    (await textOf(driver, '[data-testid="import-summary"]')).startsWith('4 transações · 2 créditos · 1 parceladas · 2 faturas afetadas'),
    await textOf(driver, '[data-testid="import-summary"]'),
  );
  await shot(driver, display, 'card-import-classified');
  await expectTidy(driver, 'card classification at 1440x900');

  // A payment needs the account it was paid from.
  await click(driver, `${rowSel('PAGAMENTO')} input[type="checkbox"]`);
  await click(driver, '[data-testid="import-run"]');
  await waitText(driver, `[data-testid="${DIALOG}"] [role="alert"]`, 'Pagamento/adiantamento de fatura precisa de uma conta de origem.');
  // Its account is chosen in the row dialog, which selects the row again.
  await click(driver, `${rowSel('PAGAMENTO')} td.desc`);
  await waitFor('the row dialog', () => exists(driver, '[data-testid="import-row-dialog"]'), 5000);
  await clickButton(driver, 'Confirmar', 'import-row-dialog');
  await waitText(driver, '[data-testid="import-row-dialog"] [role="alert"]', 'Pagamento/adiantamento precisa de uma conta de origem');
  await setValue(driver, '[data-testid="import-row-dialog"] select[name="account"]', bank.id);
  await clickButton(driver, 'Confirmar', 'import-row-dialog');
  await waitFor('the dialog to close', async () => !(await exists(driver, '[data-testid="import-row-dialog"]')), 5000);
  await waitText(driver, '[data-testid="import-run"]', 'Importar 4 selecionadas');
  await windowSize(driver, 720, 520);
  await shot(driver, display, 'card-import-classified-small');
  await expectTidy(driver, 'card classification at 720x520');
  await windowSize(driver, 1440, 900);

  await click(driver, '[data-testid="import-run"]');
  await waitFor('the summary', () => exists(driver, '[data-testid="card-import-done"]'), 15000);
  const figure = (label) => textOf(driver, `[data-figure="${label}"] dd`);
  check((await figure('Inseridas')) === '4' && (await figure('Parcelas fut.')) === '7', `figures: ${await textOf(driver, '[data-testid="card-import-done"]')}`);
  await shot(driver, display, 'card-import-done');
  await clickButton(driver, 'Ver lançamentos', DIALOG);
  await waitFor('the dialog to close', async () => !(await exists(driver, `[data-testid="${DIALOG}"]`)), 5000);

  const invoices = await call(driver, 'get_card_invoices', { cardId: card.id });
  // The payment counts against its invoice and leaves the account it was paid from.
  const paid = (await call(driver, 'get_transactions', { limit: 1000 })).filter((t) => t.description === 'PAGAMENTO FATURA');
  check(paid.length === 1 && paid[0].account_id === bank.id && paid[0].amount_cents === 50000 && paid[0].transaction_type === 'expense', JSON.stringify(paid));
  const total = (m) => invoices.find((i) => i.reference_month === m)?.total_cents;
  check(total(viewed) === 2590 && total(next) === 15000 - 3000 - 50000 && total(last) === 15000, `invoices: ${JSON.stringify(invoices.map((i) => [i.reference_month, i.total_cents]))}`);
  check(!invoices.some((i) => i.reference_month > last && i.total_cents > 0), 'nothing after the last installment');
  await waitFor('the screen total', async () => (await openTotal(driver)) !== totalBefore, 10000);
  check((await openTotal(driver)) === `${brl('25,90')} em faturas abertas`, await openTotal(driver));
  const purchases = await call(driver, 'get_card_transactions', { cardId: card.id, referenceMonth: null });

  // The same statement again adds nothing; Esc closes the dialog.
  await click(driver, '[data-testid="card-import-open"]');
  await waitFor('the import dialog', () => exists(driver, `[data-testid="${DIALOG}"]`), 5000);
  await click(driver, `[data-testid="${DIALOG}"] .target-month button[aria-label="Próximo mês"]`);
  await clickButton(driver, 'Selecionar arquivo', DIALOG);
  await waitFor('the rows', () => exists(driver, '[data-testid="import-table"] tbody tr[data-fitid]'), 15000);
  const recorded = () =>
    driver.execute(`return [...document.querySelectorAll('[data-testid="import-table"] tbody tr[data-fitid]')].map((tr) =>
      [tr.querySelectorAll('td')[4].textContent, tr.querySelector('input[type="checkbox"]').checked])`);
  // Three lines are found in the month they were imported into; the purchase
  // moved to the viewed month is found once it is moved there again.
  await waitFor('three recorded lines', async () => (await recorded()).filter(([c, on]) => c === 'Conciliada' && !on).length === 3, 10000);
  await click(driver, `${rowSel('PADARIA')} .invoice-month button[data-month]`);
  await setValue(driver, `${rowSel('PADARIA')} .invoice-month input`, viewed);
  await driver.execute('document.activeElement.blur()');
  await waitFor('every line recorded', async () => (await recorded()).every(([c, on]) => c === 'Conciliada' && !on), 10000);
  await waitText(driver, '[data-testid="import-run"]', 'Importar 0 selecionadas');
  await shot(driver, display, 'card-import-again');
  // Even selected by hand, a recorded line is not written twice.
  await click(driver, `${rowSel('ESTORNO')} input[type="checkbox"]`);
  await click(driver, '[data-testid="import-run"]');
  await waitFor('the summary', () => exists(driver, '[data-testid="card-import-done"]'), 15000);
  check((await figure('Inseridas')) === '0' && (await figure('Parcelas fut.')) === '0', `second import: ${await textOf(driver, '[data-testid="card-import-done"]')}`);
  await press(driver, ESCAPE);
  await waitFor('Esc to close the dialog', async () => !(await exists(driver, `[data-testid="${DIALOG}"]`)), 5000);
  const again = await call(driver, 'get_card_transactions', { cardId: card.id, referenceMonth: null });
  check(again.length === purchases.length, `rows after the second import: ${again.length} vs ${purchases.length}`);
  await sleep(100);
  fs.rmSync(dir, { recursive: true, force: true });
});
