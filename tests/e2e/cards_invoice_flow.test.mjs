// The invoice side of the cards screen in the real program: reconciling rows
// one by one and in bulk, closing, paying in part and then in full from a bank
// account, reopening a paid invoice, scheduling a payment, reconciling an
// existing bank expense as the payment, editing an entry, the side panels and
// the validation texts. MORVA_E2E_SHOTS=<dir> keeps screenshots.
import { check, waitFor, withApp } from './harness.mjs';
import { ESCAPE, PAY, alertIs, call, chooseTarget, dialogError, openPayment, pageShot, press, rowTexts, settled, step, submitPayment, viewedMonth } from './card_actions.mjs';
import { brl, click, clickButton, exists, openScreen, signedInApp, textOf, typeInto, waitText } from './ui_actions.mjs';

const ENTRY = 'new-entry-dialog';
const EDIT = 'edit-entry-dialog';
const CARD_DIALOG = 'new-card-dialog';

const ddmmyyyy = (d) => `${d.slice(8, 10)}/${d.slice(5, 7)}/${d.slice(0, 4)}`;
const addMonths = (month, n) => {
  const [y, m] = month.split('-').map(Number);
  const i = y * 12 + m - 1 + n;
  return `${Math.floor(i / 12)}-${String((i % 12) + 1).padStart(2, '0')}`;
};

const summary = (driver) => textOf(driver, '[data-testid="invoice-summary"]');
const bankRows = async (driver, accountId) => (await call(driver, 'get_transactions', { limit: null, offset: null })).filter((t) => t.account_id === accountId);

async function selectRow(driver, description) {
  await driver.execute(`document.querySelector('.purchase-row[data-row="${description}"] .row-select').click()`);
}

await withApp('cards-invoice-flow', async ({ driver }) => {
  await signedInApp(driver);
  await call(driver, 'plugin:window|set_size', { label: 'main', value: { Logical: { width: 1440, height: 900 } } });
  const bank = await call(driver, 'create_account', { input: { name: 'Banco do Brasil', type: 'checking', balance_cents: 500000, color: '#a3e635' } });
  const card = await call(driver, 'create_card', {
    input: { name: 'Visa Azul', last_four: '4321', brand: 'visa', color: '#2563eb', credit_limit_cents: 300000, closing_day: 5, due_day: 12, linked_account_id: bank.id, bank_slug: 'bb' },
  });
  // Months ahead of today: their invoices are open and their purchases still pending.
  const today = await driver.execute('const d = new Date(); return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0")');
  const m1 = addMonths(today.slice(0, 7), 1);
  const m2 = addMonths(today.slice(0, 7), 2);
  const m3 = addMonths(today.slice(0, 7), 3);
  const purchase = (description, cents, month, category = 'Outros') =>
    call(driver, 'create_card_transaction', {
      input: { card_id: card.id, description, category, amount_cents: cents, date: `${month}-02`, target_invoice_month: month, status: 'pending' },
    });
  await purchase('Mercado Pão de Açúcar', 10000, m1, 'Alimentação');
  await purchase('Drogasil', 5000, m1, 'Saúde');
  await purchase('Posto Shell', 15000, m1);
  await purchase('Academia', 25000, m2);
  await purchase('Livraria Cultura', 8000, m3);

  await openScreen(driver, 'cards', 'Cartões');
  await waitFor('the card', () => exists(driver, '.card-face[data-card="Visa Azul"]'));
  await settled(driver);
  // This month's empty invoice is already settled once its closing day has passed, and the view moves on by itself.
  if ((await viewedMonth(driver)) !== m1) await step(driver, 'Próximo mês');
  check((await viewedMonth(driver)) === m1, 'viewing next month');
  await waitFor('three rows', async () => (await rowTexts(driver)).length === 3);
  await waitText(driver, '[data-testid="reconciled-percent"]', `0% · ${brl('0,00')}`);

  // Side panels: figures of the month from the backend, categories, the coming invoices, the calculator.
  await waitFor('the metrics', async () => (await textOf(driver, '[data-testid="metric-pending"]')) === brl('300,00'));
  const byCategory = await textOf(driver, '[data-testid="by-category"]');
  check(byCategory.includes('3 CATs') && byCategory.includes('Outros') && byCategory.includes(brl('150,00')), `categories ${byCategory}`);
  const forecast = await driver.execute(`return [...document.querySelectorAll('[data-testid="forecast"] .forecast-item')].map((e) => e.dataset.month)`);
  check(JSON.stringify(forecast) === JSON.stringify([m1, m2, m3, addMonths(m1, 3)]), `forecast ${forecast}`);
  check((await textOf(driver, '[data-testid="forecast"] .forecast-item')).includes('Fatura atual'), 'the viewed month first');
  await typeInto(driver, 'input[name="calcValue"]', '100,00');
  await typeInto(driver, 'input[name="calcCount"]', '3');
  await waitFor('the calculator', async () => (await textOf(driver, '[data-testid="calculator-result"]'))?.includes(`1a parcela${brl('33,34')}`));
  check((await textOf(driver, '[data-testid="calculator-result"]')).includes(`Primeira parcela com ${brl('0,01')} a mais para fechar o total.`), 'the calculator note');
  await pageShot(driver, 'invoice-1440');

  // One row, then the others in bulk, then undone in bulk: the progress and the totals follow.
  await selectRow(driver, 'Mercado Pão de Açúcar');
  await waitText(driver, '[data-testid="bulk-actions"] b', '1 selecionado');
  await clickButton(driver, 'Conciliar');
  await waitText(driver, '[data-testid="reconciled-percent"]', `33% · ${brl('100,00')}`);
  check((await textOf(driver, '.purchase-footer')).includes(`Conciliado ${brl('100,00')}`), 'footer reconciled');
  check((await textOf(driver, '.purchase-footer')).includes(`Não conciliado ${brl('200,00')}`), 'footer pending');
  await selectRow(driver, 'Drogasil');
  await selectRow(driver, 'Posto Shell');
  await waitText(driver, '[data-testid="bulk-actions"] b', '2 selecionados');
  await clickButton(driver, 'Conciliar');
  await waitText(driver, '[data-testid="reconciled-percent"]', `100% · ${brl('300,00')}`);
  await click(driver, '.purchase-footer input[aria-label="Selecionar todas"]');
  await waitText(driver, '[data-testid="bulk-actions"] b', '3 selecionados');
  await clickButton(driver, 'Desconciliar');
  await waitText(driver, '[data-testid="reconciled-percent"]', `0% · ${brl('0,00')}`);

  // Editing a row: its texts, then a new amount.
  await click(driver, '.purchase-row[data-row="Drogasil"] .purchase-desc');
  await waitFor('the edit dialog', () => exists(driver, `[data-testid="${EDIT}"]`));
  await typeInto(driver, `[data-testid="${EDIT}"] input[name="description"]`, ' ');
  await clickButton(driver, 'Salvar', EDIT);
  await alertIs(driver, EDIT, 'Descrição obrigatória');
  await typeInto(driver, `[data-testid="${EDIT}"] input[name="description"]`, 'Drogasil');
  await typeInto(driver, `[data-testid="${EDIT}"] input[name="amount"]`, 'abc');
  await clickButton(driver, 'Salvar', EDIT);
  await alertIs(driver, EDIT, 'Valor inválido');
  await typeInto(driver, `[data-testid="${EDIT}"] input[name="amount"]`, '60,00');
  await pageShot(driver, 'edit-dialog');
  await clickButton(driver, 'Salvar', EDIT);
  await waitFor('the edit dialog to close', async () => !(await exists(driver, `[data-testid="${EDIT}"]`)));
  await waitFor('the new amount', async () => (await rowTexts(driver)).some((t) => t.includes('Drogasil') && t.includes(brl('60,00'))));
  await waitFor('the new total', async () => (await textOf(driver, '[data-testid="invoice-total"]')) === brl('310,00'));

  // Close, pay in part: the bank balance and the paid amount follow.
  await clickButton(driver, 'Fechar fatura', '');
  await waitFor('the closed invoice', async () => (await summary(driver)).includes('Fatura fechada'));
  await openPayment(driver);
  await typeInto(driver, `[data-testid="${PAY}"] input[name="amount"]`, '110,00');
  await waitFor('the partial note', async () => (await textOf(driver, `[data-testid="${PAY}"]`)).includes(`faltarão ${brl('200,00')}`));
  await submitPayment(driver, 'Registrar pagamento');
  await waitText(driver, '[data-testid="invoice-total"]', brl('200,00'));
  check((await textOf(driver, '[data-testid="invoice-paid"]')) === `Pago ${brl('110,00')} · Total ${brl('310,00')}`, 'the paid line');
  check((await call(driver, 'get_accounts')).find((a) => a.id === bank.id).balance_cents === 489000, 'the bank paid 110,00');
  const footer = await textOf(driver, '.purchase-footer');
  check(footer.includes(`Pago ${brl('110,00')}`) && footer.includes(`Restante ${brl('200,00')}`), `footer ${footer}`);

  // A payment recorded with its own row (as another device's copy brings it) lists in the history.
  const invoice = await call(driver, 'get_or_create_invoice', { cardId: card.id, referenceMonth: m1 });
  await call(driver, 'pay_invoice', { input: { invoice_id: invoice.id, account_id: bank.id, amount_cents: 5000, notes: 'Pix parcial' } });
  await step(driver, 'Próximo mês');
  await step(driver, 'Mês anterior');
  await waitFor('the history', async () => (await textOf(driver, '[data-testid="payments"]'))?.includes(`− ${brl('50,00')}`));
  check((await textOf(driver, '[data-testid="registered-payments"]')).includes(`Pix parcialde Banco do Brasil`), 'the registered payment');
  await waitText(driver, '[data-testid="invoice-total"]', brl('150,00'));

  // Paid in full: paid, settled, and reopening a paid invoice is not a move the invoice allows.
  await openPayment(driver);
  check((await driver.execute(`return document.querySelector('[data-testid="${PAY}"] input[name="amount"]').value`)) === '150,00', 'the remainder offered');
  await submitPayment(driver, 'Registrar pagamento');
  await waitFor('the paid invoice', async () => (await summary(driver)).includes('Fatura paga'));
  check((await textOf(driver, '[data-testid="due-badge"]')) === 'Quitada', 'the badge');
  check((await textOf(driver, '[data-testid="invoice-paid"]')) === `Pago ${brl('310,00')}`, 'all paid');
  check(!(await textOf(driver, '[data-testid="payments"]')).includes('Saldo restante'), 'nothing left to pay in the history');
  check((await textOf(driver, '.purchase-footer')).includes(`Restante ${brl('0,00')}`), 'nothing left in the footer');
  check((await call(driver, 'get_accounts')).find((a) => a.id === bank.id).balance_cents === 469000, 'the bank paid 310,00');
  await pageShot(driver, 'invoice-paid');
  await clickButton(driver, 'Reabrir fatura');
  await waitText(driver, '[data-testid="invoice-summary"] [role="alert"]', 'Transição inválida: paid → open');
  check((await summary(driver)).includes('Fatura paga'), 'a paid invoice stays paid');
  check((await call(driver, 'get_or_create_invoice', { cardId: card.id, referenceMonth: m1 })).status === 'paid', 'stored as paid');

  // Scheduling the next invoice: a pending expense in the linked account on the chosen date.
  await step(driver, 'Próximo mês');
  check((await viewedMonth(driver)) === m2, 'the month after');
  await waitFor('the gym', async () => (await rowTexts(driver)).length === 1);
  await openPayment(driver);
  await clickButton(driver, 'Agendar', PAY);
  const scheduled = `${m2}-20`;
  await typeInto(driver, `[data-testid="${PAY}"] input[name="date"]`, ddmmyyyy(scheduled));
  await submitPayment(driver, 'Agendar');
  await waitFor('the closed invoice', async () => (await summary(driver)).includes('Fatura fechada'));
  const inv2 = await call(driver, 'get_or_create_invoice', { cardId: card.id, referenceMonth: m2 });
  const pending = (await bankRows(driver, bank.id)).filter((t) => t.notes === `CARD_INVOICE_PAYMENT:${inv2.id}`);
  check(pending.length === 1 && pending[0].status === 'pending' && pending[0].date === scheduled && pending[0].amount_cents === 25000, `scheduled ${JSON.stringify(pending)}`);
  // Reopening a closed invoice is allowed.
  await clickButton(driver, 'Reabrir fatura');
  await waitFor('the open invoice', async () => (await summary(driver)).includes('Fatura aberta'));

  // An existing bank expense becomes the payment: linked, and no second expense.
  const expense = await call(driver, 'create_transaction', {
    input: { account_id: bank.id, transaction_type: 'expense', amount_cents: 8000, description: 'Pagto cartão Visa', category: 'cat-other', date: today, status: 'confirmed', notes: null, transfer_destination_account_id: null, reconcile_transaction_id: null },
  });
  const confirmed = async () => (await bankRows(driver, bank.id)).filter((t) => t.status === 'confirmed');
  const before = await confirmed();
  const balanceBefore = (await call(driver, 'get_accounts')).find((a) => a.id === bank.id).balance_cents;
  await step(driver, 'Próximo mês');
  await waitFor('the book shop', async () => (await rowTexts(driver)).some((t) => t.includes('Livraria Cultura')));
  await openPayment(driver);
  await clickButton(driver, 'Conciliar existente', PAY);
  await typeInto(driver, `[data-testid="${PAY}"] input[name="amount"]`, '80,00');
  // The invoice's own scheduled payment is offered too; the user picks the bank's expense.
  const pick = `return [...document.querySelectorAll('[data-testid="${PAY}"] .candidate')].find((c) => c.textContent.includes('Pagto cartão Visa'))`;
  await waitFor('the expense offered', async () => !!(await driver.execute(pick)), 10000);
  await driver.execute(`${pick}.click()`);
  await pageShot(driver, 'reconcile-payment');
  await submitPayment(driver, 'Conciliar pagamento');
  await waitFor('the paid amount', async () => (await textOf(driver, '[data-testid="invoice-paid"]')) === `Pago ${brl('80,00')}`);
  const after = await confirmed();
  check(after.length === before.length, `a second bank row: ${before.length} → ${after.length}`);
  const linked = after.find((t) => t.id === expense.id);
  check(linked && linked.notes?.startsWith('CARD_INVOICE_PAYMENT:'), `the expense linked ${JSON.stringify(linked)}`);
  check((await call(driver, 'get_accounts')).find((a) => a.id === bank.id).balance_cents === balanceBefore, 'the bank paid once');

  // A credit paid from the bank: the card credit, and its debit in the bank on the debit day. The
  // credit lowers the invoice; the debit is no second payment of it.
  await clickButton(driver, 'Novo lançamento');
  await clickButton(driver, 'Crédito', ENTRY);
  // Bought today, it would go to today's invoice: this one is chosen by hand.
  await chooseTarget(driver, ENTRY, m3);
  await typeInto(driver, `[data-testid="${ENTRY}"] input[name="amount"]`, '20,00');
  await typeInto(driver, `[data-testid="${ENTRY}"] input[name="description"]`, 'Estorno Livraria');
  await click(driver, `[data-testid="${ENTRY}"] input[name="linkPayment"]`);
  const createDebit = `return [...document.querySelectorAll('[data-testid="${ENTRY}"] .candidate')].find((c) => c.textContent.includes('criar novo débito'))`;
  await waitFor('the new debit choice', async () => !!(await driver.execute(createDebit)), 10000);
  await driver.execute(`${createDebit}.click()`);
  await typeInto(driver, `[data-testid="${ENTRY}"] input[name="debitDate"]`, ddmmyyyy(today));
  await pageShot(driver, 'credit-linked');
  await clickButton(driver, 'Lançar crédito', ENTRY);
  await waitFor('the entry dialog to close', async () => !(await exists(driver, `[data-testid="${ENTRY}"]`)), 10000).catch(async (e) => {
    throw new Error(`${e.message}; it says ${JSON.stringify(await dialogError(driver, ENTRY))}`);
  });
  await waitFor('the credit row', async () => (await rowTexts(driver)).some((t) => t.includes('Estorno Livraria') && t.includes('estorno')));
  const inv3 = await call(driver, 'get_or_create_invoice', { cardId: card.id, referenceMonth: m3 });
  const credit = (await call(driver, 'get_card_transactions', { cardId: card.id, referenceMonth: m3 })).find((t) => t.description === 'Estorno Livraria');
  check(credit.amount_cents === -2000 && credit.status === 'reconciled', `credit ${JSON.stringify(credit)}`);
  const debit = (await confirmed()).filter((t) => t.notes === `CARD_ACCOUNT_CREDIT:${credit.id}`);
  check(debit.length === 1 && debit[0].date === today && debit[0].amount_cents === 2000 && debit[0].description === 'Pgto. · Estorno Livraria', `the debit ${JSON.stringify(debit)}`);
  check(inv3.total_cents === 6000 && inv3.paid_cents === 8000, `the invoice counts the credit once: ${JSON.stringify(inv3)}`);
  check((await call(driver, 'get_accounts')).find((a) => a.id === bank.id).balance_cents === balanceBefore - 2000, 'the bank paid the credit once');

  // Anticipating: from the 2nd of 3 installments, the later ones come into the viewed invoice.
  await call(driver, 'create_card_transaction', {
    input: { card_id: card.id, description: 'Curso online', category: 'Outros', amount_cents: 9000, date: `${m2}-03`, target_invoice_month: m2, installment_total: 3, status: 'pending' },
  });
  await step(driver, 'Mês anterior');
  await step(driver, 'Próximo mês');
  await waitFor('the 2nd installment', async () => (await rowTexts(driver)).some((t) => t.includes('2/3')));
  await click(driver, '.purchase-row[data-row^="Curso online"] .purchase-desc');
  await waitFor('the edit dialog', () => exists(driver, `[data-testid="${EDIT}"] input[name="anticipate"]`));
  await click(driver, `[data-testid="${EDIT}"] input[name="anticipate"]`);
  await waitFor('the anticipation total', async () => (await textOf(driver, `[data-testid="${EDIT}"] [data-testid="anticipate"]`)).includes(`Total previsto: ${brl('60,00')}.`));
  await clickButton(driver, 'Salvar', EDIT);
  await waitFor('the edit dialog to close', async () => !(await exists(driver, `[data-testid="${EDIT}"]`)), 10000).catch(async (e) => {
    throw new Error(`${e.message}; it says ${JSON.stringify(await dialogError(driver, EDIT))}`);
  });
  await waitFor('both installments here', async () => (await rowTexts(driver)).filter((t) => t.includes('Curso online')).length === 2);
  const course = (await call(driver, 'get_card_transactions', { cardId: card.id, referenceMonth: m3 })).filter((t) => t.description.startsWith('Curso online'));
  check(JSON.stringify(course.map((t) => t.installment_current).sort()) === '[2,3]', `course ${JSON.stringify(course)}`);
  check((await call(driver, 'get_card_transactions', { cardId: card.id, referenceMonth: addMonths(m3, 1) })).length === 0, 'the last one left its month');

  // Validation texts of the entry and card dialogs.
  await clickButton(driver, 'Novo lançamento');
  await clickButton(driver, 'Parcelado', ENTRY);
  await typeInto(driver, `[data-testid="${ENTRY}"] input[name="installments"]`, '0');
  await typeInto(driver, `[data-testid="${ENTRY}"] input[name="amount"]`, '90');
  await waitText(driver, '[data-testid="installment-preview"] small', 'Cria 2 lançamentos com centavos equilibrados');
  await typeInto(driver, `[data-testid="${ENTRY}"] input[name="amount"]`, 'abc');
  await typeInto(driver, `[data-testid="${ENTRY}"] input[name="description"]`, 'Tênis');
  await clickButton(driver, 'Parcelar 2x', ENTRY);
  await alertIs(driver, ENTRY, 'Valor inválido');
  await typeInto(driver, `[data-testid="${ENTRY}"] input[name="description"]`, ' ');
  await clickButton(driver, 'Parcelar 2x', ENTRY);
  await alertIs(driver, ENTRY, 'Descrição obrigatória');
  await press(driver, ESCAPE);
  await waitFor('Esc to close', async () => !(await exists(driver, `[data-testid="${ENTRY}"]`)));
  await click(driver, '.card-face.new');
  await clickButton(driver, 'Criar cartao', CARD_DIALOG);
  await alertIs(driver, CARD_DIALOG, 'Nome é obrigatório');
  for (const [typed, shown] of [
    ['0', '1'],
    ['32', '31'],
  ]) {
    await typeInto(driver, `[data-testid="${CARD_DIALOG}"] input[name="closingDay"]`, typed);
    await click(driver, `[data-testid="${CARD_DIALOG}"] input[name="name"]`);
    await waitFor(`closing day ${typed} shown as ${shown}`, async () =>
      (await driver.execute(`return document.querySelector('[data-testid="${CARD_DIALOG}"] input[name="closingDay"]').value`)) === shown,
    );
  }
  await press(driver, ESCAPE);

  // The smallest window: the panels stack and the dialogs keep their buttons in reach.
  await call(driver, 'plugin:window|set_size', { label: 'main', value: { Logical: { width: 720, height: 520 } } });
  await waitFor('the small window', async () => (await driver.execute('return window.innerWidth')) <= 730, 10000);
  await pageShot(driver, 'invoice-min');
  await click(driver, '.purchase-row[data-row="Livraria Cultura"] .purchase-desc');
  await waitFor('the edit dialog', () => exists(driver, `[data-testid="${EDIT}"]`));
  const inside = await driver.execute(
    `const b = [...document.querySelectorAll('[data-testid="${EDIT}"] .modal-actions button')].map((e) => e.getBoundingClientRect());
     return b.length === 3 && b.every((r) => r.bottom <= window.innerHeight && r.right <= window.innerWidth && r.width > 4);`,
  );
  await pageShot(driver, 'edit-min');
  check(inside, 'the edit dialog buttons leave the window');
  await press(driver, ESCAPE);
  await waitFor('Esc to close the editor', async () => !(await exists(driver, `[data-testid="${EDIT}"]`)));
});
