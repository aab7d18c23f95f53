// A new user's trial of the cards screen in the real program: a card closing
// on the 5th and due on the 12th, paid from "Banco do Brasil". A notebook in
// 10x R$ 120,00, a restaurant bill on the due date, a purchase after the
// closing day, a partial and a full payment, closing, a refused reopening,
// an installment edited "esta e as próximas" and the plan cut by scope; after
// each step the figures the screen shows must be the same invoice's, and the
// limit the card's. MORVA_E2E_SHOTS=<dir> keeps screenshots.
import { check, waitFor, withApp } from './harness.mjs';
import { PAY, alertIs, call, dialogError, openPayment, pageShot, rowTexts, settled, step, submitPayment, viewedMonth } from './card_actions.mjs';
import { brl, click, clickButton, exists, openScreen, pageToday, signedInApp, textOf, typeInto, waitText } from './ui_actions.mjs';

const ENTRY = 'new-entry-dialog';
const EDIT = 'edit-entry-dialog';
const DELETE = 'delete-entry-dialog';
const MONTHS = ['Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', 'Agosto', 'Setembro', 'Outubro', 'Novembro', 'Dezembro'];

const ddmmyyyy = (d) => `${d.slice(8, 10)}/${d.slice(5, 7)}/${d.slice(0, 4)}`;
const addMonths = (month, n) => {
  const [y, m] = month.split('-').map(Number);
  const i = y * 12 + m - 1 + n;
  return `${Math.floor(i / 12)}-${String((i % 12) + 1).padStart(2, '0')}`;
};
const title = (month) => `${MONTHS[Number(month.slice(5, 7)) - 1]} · ${month.slice(0, 4)}`;

const summary = (driver) => textOf(driver, '[data-testid="invoice-summary"]');
const rail = (driver) => textOf(driver, '[data-testid="metrics"]');
const limitBar = (driver) => textOf(driver, '.invoice-limit');
const targetMonth = (driver) => driver.execute(`return document.querySelector('[data-testid="${ENTRY}"] .month-stepper[data-name="target"] [data-month]').dataset.month`);

// Period, header strip, summary, side rail and list all tell of one invoice.
async function showsInvoice(driver, month, status, rows) {
  const eyebrow = { open: 'Fatura aberta', closed: 'Fatura fechada', paid: 'Fatura paga' }[status];
  const tag = { open: 'Aberta', closed: 'Fechada', paid: 'Paga' }[status];
  await waitFor(`${month} shown ${status}`, async () => (await summary(driver))?.includes(eyebrow) && (await rail(driver))?.includes(tag), 10000).catch(async (e) => {
    throw new Error(`${e.message}; summary ${JSON.stringify(await summary(driver))}, rail ${JSON.stringify(await rail(driver))}`);
  });
  check((await viewedMonth(driver)) === month, `period ${await viewedMonth(driver)}, not ${month}`);
  check((await textOf(driver, '.cards-strip span')) === title(month), `header ${await textOf(driver, '.cards-strip span')}`);
  const list = await rowTexts(driver);
  check(JSON.stringify(list.map((t) => rows.find((r) => t.includes(r)) ?? t)) === JSON.stringify(rows), `rows ${JSON.stringify(list)}`);
}

async function used(driver, usedText, freeText) {
  await waitFor(`used ${usedText}`, async () => {
    const bar = await limitBar(driver);
    return bar?.includes(`Usado${brl(usedText)}`) && bar.includes(`Disponível${brl(freeText)}`);
  }).catch(async (e) => {
    throw new Error(`${e.message}; the bar says ${JSON.stringify(await limitBar(driver))}`);
  });
}

// The rail's limit panel: what this invoice, the later installments and the
// other unpaid invoices hold add up to the total, which is the bar's "Usado".
async function limitPanel(driver, invoiceText, installmentsText, othersText, totalText) {
  const line = (id) => driver.execute(`return document.querySelector('[data-testid="limit-panel"] [data-testid="${id}"]')?.textContent ?? null`);
  const read = async () => ({
    invoice: await line('limit-invoice'),
    installments: await line('limit-installments'),
    others: await line('limit-others'),
    total: await line('limit-committed'),
  });
  const want = { invoice: brl(invoiceText), installments: brl(installmentsText), others: othersText === null ? null : brl(othersText), total: brl(totalText) };
  await waitFor(`the limit panel ${totalText}`, async () => JSON.stringify(await read()) === JSON.stringify(want)).catch(async (e) => {
    throw new Error(`${e.message}; it says ${JSON.stringify(await read())}`);
  });
  check((await limitBar(driver)).includes(`Usado${brl(totalText)}`), `the bar and the panel differ: ${await limitBar(driver)}`);
}

async function newPurchase(driver, fill, button) {
  await clickButton(driver, 'Novo lançamento');
  await waitFor('the entry dialog', () => exists(driver, `[data-testid="${ENTRY}"]`));
  await fill();
  await clickButton(driver, button, ENTRY);
  await waitFor('the entry dialog to close', async () => !(await exists(driver, `[data-testid="${ENTRY}"]`)), 10000).catch(async (e) => {
    throw new Error(`${e.message}; it says ${JSON.stringify(await dialogError(driver, ENTRY))}`);
  });
  await settled(driver);
}

await withApp('cards-trial', async ({ driver }) => {
  await signedInApp(driver);
  await call(driver, 'plugin:window|set_size', { label: 'main', value: { Logical: { width: 1440, height: 900 } } });
  const bank = await call(driver, 'create_account', { input: { name: 'Banco do Brasil', type: 'checking', balance_cents: 500000, color: '#a3e635' } });
  await call(driver, 'create_card', {
    input: { name: 'Visa Azul', last_four: '4321', brand: 'visa', color: '#2563eb', credit_limit_cents: 500000, closing_day: 5, due_day: 12, linked_account_id: bank.id, bank_slug: 'bb' },
  });
  // Next month's invoice is still open: its purchases and payments are the trial.
  const today = await pageToday(driver);
  const m1 = addMonths(today.slice(0, 7), 1);
  const m2 = addMonths(m1, 1);
  // A dinner paid from the bank on the due date, of what the invoice will owe.
  const meal = await call(driver, 'create_transaction', {
    input: { account_id: bank.id, transaction_type: 'expense', amount_cents: 12000, description: 'Restaurante Coco Bambu', category: 'cat-food', date: `${m1}-12`, status: 'confirmed', notes: null, transfer_destination_account_id: null, reconcile_transaction_id: null },
  });

  await openScreen(driver, 'cards', 'Cartões');
  await waitFor('the card', () => exists(driver, '.card-face[data-card="Visa Azul"]'));
  await settled(driver);
  while ((await viewedMonth(driver)) < m1) await step(driver, 'Próximo mês');

  // 10x R$ 1.200,00 bought on the 2nd: this invoice, R$ 120,00 a month.
  await newPurchase(
    driver,
    async () => {
      await clickButton(driver, 'Parcelado', ENTRY);
      await typeInto(driver, `[data-testid="${ENTRY}"] input[name="amount"]`, '1.200,00');
      await typeInto(driver, `[data-testid="${ENTRY}"] input[name="description"]`, 'Notebook Dell');
      await typeInto(driver, `[data-testid="${ENTRY}"] input[name="installments"]`, '10');
      await typeInto(driver, `[data-testid="${ENTRY}"] input[name="date"]`, ddmmyyyy(`${m1}-02`));
      check((await targetMonth(driver)) === m1, `bought before closing, target ${await targetMonth(driver)}`);
    },
    'Parcelar 10x',
  );
  await showsInvoice(driver, m1, 'open', ['Notebook Dell 1/10']);
  await waitText(driver, '[data-testid="invoice-total"]', brl('120,00'));
  await used(driver, '1.200,00', '3.800,00');
  // The dinner of the same amount on the due date stays a dinner; the
  // invoice's payment is scheduled beside it.
  const bankRows = (await call(driver, 'get_transactions', { limit: null, offset: null })).filter((t) => t.account_id === bank.id);
  const dinner = bankRows.find((t) => t.id === meal.id);
  check(dinner.category === 'cat-food' && !dinner.notes, `the dinner ${JSON.stringify(dinner)}`);
  const scheduled = bankRows.filter((t) => t.status === 'pending' && t.date === `${m1}-12` && t.notes?.startsWith('CARD_INVOICE_PAYMENT:'));
  check(scheduled.length === 1 && scheduled[0].amount_cents === 12000 && scheduled[0].description === 'Fatura em aberto Visa Azul', `scheduled ${JSON.stringify(scheduled)}`);

  // Bought on the 18th, after this month's closing day: next month's invoice.
  await newPurchase(
    driver,
    async () => {
      await typeInto(driver, `[data-testid="${ENTRY}"] input[name="amount"]`, '35,00');
      await typeInto(driver, `[data-testid="${ENTRY}"] input[name="description"]`, 'Uber');
      await typeInto(driver, `[data-testid="${ENTRY}"] input[name="date"]`, ddmmyyyy(`${m1}-18`));
      await waitFor('the next invoice as target', async () => (await targetMonth(driver)) === m2);
      await pageShot(driver, 'trial-after-closing-day');
    },
    'Salvar',
  );
  await showsInvoice(driver, m1, 'open', ['Notebook Dell 1/10']);

  // Paid in part, then in full, from the open invoice itself.
  await openPayment(driver);
  await typeInto(driver, `[data-testid="${PAY}"] input[name="amount"]`, '50,00');
  await submitPayment(driver, 'Registrar pagamento');
  await showsInvoice(driver, m1, 'open', ['Notebook Dell 1/10']);
  await waitText(driver, '[data-testid="invoice-total"]', brl('70,00'));
  check((await textOf(driver, '[data-testid="invoice-paid"]')) === `Pago ${brl('50,00')} · Total ${brl('120,00')}`, 'the paid line');
  await used(driver, '1.150,00', '3.850,00');
  await openPayment(driver);
  check((await driver.execute(`return document.querySelector('[data-testid="${PAY}"] input[name="amount"]').value`)) === '70,00', 'the remainder offered');
  await submitPayment(driver, 'Registrar pagamento');
  await showsInvoice(driver, m1, 'paid', ['Notebook Dell 1/10']);
  check((await textOf(driver, '[data-testid="due-badge"]')) === 'Quitada', 'the badge');
  check((await textOf(driver, '[data-testid="invoice-total"]')) === brl('0,00'), 'nothing to pay');
  check((await textOf(driver, '[data-testid="metric-to-pay"]')) === brl('0,00'), 'nothing to pay in the rail');
  await used(driver, '1.080,00', '3.920,00');
  // Paid, this invoice holds nothing; the nine installments ahead hold the rest.
  await limitPanel(driver, '0,00', '1.080,00', null, '1.080,00');
  check((await call(driver, 'get_accounts')).find((a) => a.id === bank.id).balance_cents === 488000, 'the bank paid R$ 120,00 today');
  await pageShot(driver, 'trial-paid-1440');

  // A paid invoice cannot be reopened, and the screen says so.
  await clickButton(driver, 'Reabrir fatura', 'invoice-summary');
  await alertIs(driver, 'invoice-summary', 'Transição inválida: paid → open');
  await showsInvoice(driver, m1, 'paid', ['Notebook Dell 1/10']);

  // Next month: closed by hand; the rail follows at once.
  await step(driver, 'Próximo mês');
  await showsInvoice(driver, m2, 'open', ['Notebook Dell 2/10', 'Uber']);
  await clickButton(driver, 'Fechar fatura', 'invoice-summary');
  await showsInvoice(driver, m2, 'closed', ['Notebook Dell 2/10', 'Uber']);
  check((await rail(driver)).includes('Lancar pagamento'), 'the rail offers the payment');
  await waitText(driver, '[data-testid="invoice-total"]', brl('155,00'));

  // The 2nd installment and the ones after it at R$ 130,00.
  await click(driver, '.purchase-row[data-row="Notebook Dell 2/10"] .purchase-desc');
  await waitFor('the edit dialog', () => exists(driver, `[data-testid="${EDIT}"]`));
  await typeInto(driver, `[data-testid="${EDIT}"] input[name="amount"]`, '130,00');
  await driver.execute(
    `[...document.querySelectorAll('[data-testid="${EDIT}"] .scope-choice')].find((l) => l.textContent.includes('Esta e as próximas')).querySelector('input').click()`,
  );
  await clickButton(driver, 'Salvar', EDIT);
  await waitFor('the edit dialog to close', async () => !(await exists(driver, `[data-testid="${EDIT}"]`)), 10000).catch(async (e) => {
    throw new Error(`${e.message}; it says ${JSON.stringify(await dialogError(driver, EDIT))}`);
  });
  await waitText(driver, '[data-testid="invoice-total"]', brl('165,00'));
  await showsInvoice(driver, m2, 'closed', ['Notebook Dell 2/10', 'Uber']);
  // The Uber ride is still to come: the invoice holds its installment only.
  await limitPanel(driver, '130,00', '1.040,00', null, '1.170,00');

  // The 8th installment and the ones after it deleted.
  const m8 = addMonths(m1, 7);
  while ((await viewedMonth(driver)) < m8) await step(driver, 'Próximo mês');
  await showsInvoice(driver, m8, 'open', ['Notebook Dell 8/10']);
  await click(driver, '.purchase-row[data-row="Notebook Dell 8/10"] button[aria-label="Excluir lançamento"]');
  await waitFor('the delete confirmation', () => exists(driver, `[data-testid="${DELETE}"]`));
  await driver.execute(
    `[...document.querySelectorAll('[data-testid="${DELETE}"] .scope-choice')].find((l) => l.textContent.includes('Esta e as próximas')).querySelector('input').click()`,
  );
  await clickButton(driver, 'Excluir parcelas', DELETE);
  await waitFor('the delete dialog to close', async () => !(await exists(driver, `[data-testid="${DELETE}"]`)), 10000);
  await settled(driver);
  await waitFor('an empty month', async () => (await rowTexts(driver)).length === 0);

  // Seven installments are left: R$ 120,00 paid and six of R$ 130,00.
  await waitFor('the plan as it now stands', async () => {
    const tile = await textOf(driver, '[data-testid="installments"]');
    return tile?.includes('6/7') && tile.includes(`Total ${brl('900,00')}`) && tile.includes(`Restam ${brl('780,00')}`) && tile.includes(`Pago ${brl('120,00')}`);
  }).catch(async (e) => {
    throw new Error(`${e.message}; the tile says ${JSON.stringify(await textOf(driver, '[data-testid="installments"]'))}`);
  });
  check((await textOf(driver, '[data-testid="installments"]')).includes(`${brl('130,00')}/mês`), 'the next installment a month');
  // The limit is the card's, whichever month is on screen.
  await used(driver, '780,00', '4.220,00');
  await driver.execute(`document.querySelector('[data-testid="installments"]').scrollIntoView({ block: 'center' })`);
  await pageShot(driver, 'trial-plan-1440');
  await limitPanel(driver, '0,00', '0,00', '780,00', '780,00');
  await step(driver, 'Mês anterior');
  await used(driver, '780,00', '4.220,00');
  await limitPanel(driver, '130,00', '0,00', '650,00', '780,00');
  await driver.execute(`document.querySelector('[data-testid="limit-panel"]').scrollIntoView({ block: 'center' })`);
  await pageShot(driver, 'trial-limit-1440');

  // The smallest window: the figures still read whole.
  await call(driver, 'plugin:window|set_size', { label: 'main', value: { Logical: { width: 720, height: 520 } } });
  await waitFor('the small window', async () => (await driver.execute('return window.innerWidth')) <= 730, 10000);
  while ((await viewedMonth(driver)) > m2) await step(driver, 'Mês anterior');
  await showsInvoice(driver, m2, 'closed', ['Notebook Dell 2/10', 'Uber']);
  await limitPanel(driver, '130,00', '650,00', null, '780,00');
  await driver.execute(`document.querySelector('[data-testid="limit-panel"]').scrollIntoView({ block: 'center' })`);
  await pageShot(driver, 'trial-limit-min');
  await pageShot(driver, 'trial-closed-min');
  await openPayment(driver);
  await pageShot(driver, 'trial-payment-min');
  const reachable = await driver.execute(
    `const b = [...document.querySelectorAll('[data-testid="${PAY}"] .modal-actions button')].map((e) => e.getBoundingClientRect());
     return b.length === 2 && b.every((r) => r.bottom <= window.innerHeight && r.right <= window.innerWidth && r.width > 4);`,
  );
  check(reachable, 'the payment dialog buttons leave the window');
});
