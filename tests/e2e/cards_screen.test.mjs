// The cards screen in the real program: a new card with its validation texts,
// a purchase of R$ 1.200,00 in 10 installments landing one in each of ten
// invoice months across the year end, reconciling a row moving the progress,
// deleting "this and the next" of the series, and a part payment of the
// invoice from a bank account. MORVA_E2E_SHOTS=<dir> keeps screenshots.
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { ESCAPE, alertIs, call, dialogError, pageShot as shot, press, rowTexts, step, viewedMonth } from './card_actions.mjs';
import { brl, click, clickButton, exists, openScreen, setValue, signedInApp, textOf, typeInto, waitText } from './ui_actions.mjs';

const CARD_DIALOG = 'new-card-dialog';
const ENTRY_DIALOG = 'new-entry-dialog';
const PAY_DIALOG = 'invoice-payment-dialog';

await withApp('cards-screen', async ({ driver }) => {
  await signedInApp(driver);
  await bridgeCall(driver, 'plugin:window|set_size', { label: 'main', value: { Logical: { width: 1440, height: 900 } } });
  const bank = await call(driver, 'create_account', { input: { name: 'Itaú', type: 'checking', balance_cents: 500000, color: '#a3e635' } });
  await openScreen(driver, 'cards', 'Cartões');
  await waitFor('the empty state', async () => (await driver.execute('return document.body.innerText')).includes('Nenhum cartão cadastrado.'));

  // New card: validation texts, then a card closing on the 5th and due on the 12th.
  await clickButton(driver, 'Novo cartão');
  await clickButton(driver, 'Criar cartao', CARD_DIALOG);
  await alertIs(driver, CARD_DIALOG, 'Nome é obrigatório');
  await typeInto(driver, `[data-testid="${CARD_DIALOG}"] input[name="name"]`, 'Nubank Roxo');
  await typeInto(driver, `[data-testid="${CARD_DIALOG}"] input[name="limit"]`, 'abc');
  await clickButton(driver, 'Criar cartao', CARD_DIALOG);
  await alertIs(driver, CARD_DIALOG, 'Limite inválido');
  await typeInto(driver, `[data-testid="${CARD_DIALOG}"] input[name="limit"]`, '5.000,00');
  await typeInto(driver, `[data-testid="${CARD_DIALOG}"] input[name="closingDay"]`, '0');
  await typeInto(driver, `[data-testid="${CARD_DIALOG}"] input[name="dueDay"]`, '32');
  await typeInto(driver, `[data-testid="${CARD_DIALOG}"] input[name="closingDay"]`, '5');
  await typeInto(driver, `[data-testid="${CARD_DIALOG}"] input[name="dueDay"]`, '12');
  await setValue(driver, `[data-testid="${CARD_DIALOG}"] select[name="linked"]`, bank.id);
  await shot(driver, 'new-card-dialog');
  await clickButton(driver, 'Criar cartao', CARD_DIALOG);
  await waitFor('the card in the deck', () => exists(driver, '.card-face[data-card="Nubank Roxo"]'));
  const [card] = await call(driver, 'get_cards');
  check(card.closing_day === 5 && card.due_day === 12 && card.credit_limit_cents === 500000, `card ${JSON.stringify(card)}`);
  check(card.linked_account_id === bank.id, 'the linked account');
  const cardAccount = (await call(driver, 'get_accounts')).find((a) => a.card_id === card.id);
  check(cardAccount && cardAccount.name === 'Nubank Roxo', 'no card account in the accounts list');

  // New entry: validation texts, then R$ 1.200,00 in 10 installments.
  await clickButton(driver, 'Novo lançamento');
  await clickButton(driver, 'Salvar', ENTRY_DIALOG);
  await alertIs(driver, ENTRY_DIALOG, 'Descrição obrigatória');
  await typeInto(driver, `[data-testid="${ENTRY_DIALOG}"] input[name="description"]`, 'Notebook');
  await typeInto(driver, `[data-testid="${ENTRY_DIALOG}"] input[name="amount"]`, 'abc');
  await clickButton(driver, 'Salvar', ENTRY_DIALOG);
  await alertIs(driver, ENTRY_DIALOG, 'Valor inválido');
  await typeInto(driver, `[data-testid="${ENTRY_DIALOG}"] input[name="amount"]`, '1.200,00');
  await clickButton(driver, 'Parcelado', ENTRY_DIALOG);
  await typeInto(driver, `[data-testid="${ENTRY_DIALOG}"] input[name="installments"]`, '10');
  await waitText(driver, '[data-testid="installment-preview"] small', 'Cria 10 lançamentos com centavos equilibrados');
  await shot(driver, 'new-entry-installments');
  // Bought today: the invoice still open today, this month's or, after the
  // 5th, the next one's; the view shows where it went.
  const first = await driver.execute(`return document.querySelector('[data-testid="${ENTRY_DIALOG}"] .month-stepper[data-name="target"] [data-month]').dataset.month`);
  await clickButton(driver, 'Parcelar 10x', ENTRY_DIALOG);
  await waitFor('the dialog to close', async () => !(await exists(driver, `[data-testid="${ENTRY_DIALOG}"]`)));
  await waitFor('the first installment', async () => (await rowTexts(driver)).some((t) => t.includes('Notebook') && t.includes('1/10')));
  check((await viewedMonth(driver)) === first, `the first installment shown in ${await viewedMonth(driver)}, not ${first}`);

  const all = (await call(driver, 'get_card_transactions', { cardId: card.id, referenceMonth: null })).filter((t) => t.description.startsWith('Notebook'));
  check(all.length === 10 && all.every((t) => t.amount_cents === 12000), `installments ${JSON.stringify(all)}`);

  // One installment in each of ten months, then none.
  for (let k = 1; k <= 10; k++) {
    await waitFor(`installment ${k}`, async () => (await rowTexts(driver)).some((t) => t.includes(`${k}/10`) && t.includes(brl('120,00'))), 8000);
    check((await rowTexts(driver)).length === 1, `month ${k} rows ${JSON.stringify(await rowTexts(driver))}`);
    await step(driver, 'Próximo mês');
  }
  await waitText(driver, '.purchase-scroll .empty', 'Nenhum lançamento encontrado.');
  for (let k = 0; k < 10; k++) await step(driver, 'Mês anterior');
  check((await viewedMonth(driver)) === first, 'back to the first month');

  // Active installment purchases, with the backend's remaining figures.
  const [purchase] = await call(driver, 'get_installment_purchases', { cardId: card.id });
  const panel = await textOf(driver, '[data-testid="installments"]');
  check(panel.includes('Notebook') && panel.includes(`Restam ${brl('')}`) && panel.includes(`${purchase.installments_remaining}/10`), `installments panel ${panel}`);

  // Reconciling a row moves the progress.
  await clickButton(driver, 'Novo lançamento');
  await typeInto(driver, `[data-testid="${ENTRY_DIALOG}"] input[name="amount"]`, '50');
  await typeInto(driver, `[data-testid="${ENTRY_DIALOG}"] input[name="description"]`, 'Padaria');
  await clickButton(driver, 'Salvar', ENTRY_DIALOG);
  await waitFor('two rows', async () => (await rowTexts(driver)).length === 2);
  // Reconciling a row moves the progress. Rows whose date has come are held
  // reconciled by the backend, so this is done on next month's installment.
  await step(driver, 'Próximo mês');
  await waitFor('the 2nd installment', async () => (await rowTexts(driver)).some((t) => t.includes('2/10')));
  const progress = async () => {
    const rows = await call(driver, 'get_card_transactions', { cardId: card.id, referenceMonth: await viewedMonth(driver) });
    const total = rows.reduce((s, t) => s + t.amount_cents, 0);
    const done = rows.filter((t) => t.status === 'reconciled').reduce((s, t) => s + t.amount_cents, 0);
    return `${total > 0 ? Math.round((done / total) * 100) : 100}% · ${brl((done / 100).toFixed(2).replace('.', ','))}`;
  };
  const before = await textOf(driver, '[data-testid="reconciled-percent"]');
  check(before === (await progress()), `progress ${before}`);
  await driver.execute(`document.querySelector('.purchase-row[data-row^="Notebook"] .reconcile').click()`);
  await waitFor('the progress to move', async () => (await textOf(driver, '[data-testid="reconciled-percent"]')) !== before);
  await waitText(driver, '[data-testid="reconciled-percent"]', await progress());
  await step(driver, 'Mês anterior');
  await shot(driver, 'cards-1440');

  // Deleting "this and the next" from the 8th installment leaves 1 to 7.
  for (let k = 0; k < 7; k++) await step(driver, 'Próximo mês');
  await waitFor('the 8th installment', async () => (await rowTexts(driver)).some((t) => t.includes('8/10')));
  await click(driver, '.purchase-row[data-row^="Notebook"] button[aria-label="Excluir lançamento"]');
  await waitFor('the delete dialog', () => exists(driver, '[data-testid="delete-entry-dialog"]'));
  await driver.execute(`[...document.querySelectorAll('.scope-choice')].find((l) => l.innerText.includes('Esta e as próximas')).querySelector('input').click()`);
  await clickButton(driver, 'Excluir parcelas', 'delete-entry-dialog');
  await waitFor('the month to empty', async () => (await rowTexts(driver)).length === 0);
  const left = (await call(driver, 'get_card_transactions', { cardId: card.id, referenceMonth: null })).filter((t) => t.description.startsWith('Notebook'));
  check(JSON.stringify(left.map((t) => t.installment_current).sort((a, b) => a - b)) === '[1,2,3,4,5,6,7]', `left ${JSON.stringify(left)}`);
  for (let k = 0; k < 7; k++) await step(driver, 'Mês anterior');

  // A part payment from the bank account: the bank balance and the paid amount follow.
  // "Pagar fatura" once the invoice closed (the clock may be past the closing day), else "Lançar pagamento".
  await driver.execute(
    `[...document.querySelectorAll('.invoice-buttons button')].find((b) => ['Pagar fatura', 'Lançar pagamento'].includes(b.innerText.trim())).click()`,
  );
  await waitFor('the payment dialog', () => exists(driver, `[data-testid="${PAY_DIALOG}"] select[name="origin"] option[value="${bank.id}"]`));
  await typeInto(driver, `[data-testid="${PAY_DIALOG}"] input[name="amount"]`, 'abc');
  await clickButton(driver, 'Registrar pagamento', PAY_DIALOG);
  await alertIs(driver, PAY_DIALOG, 'Preencha origem, Conta Cartao, valor e data.');
  await typeInto(driver, `[data-testid="${PAY_DIALOG}"] input[name="amount"]`, '100,00');
  await waitFor('the partial note', async () => (await textOf(driver, `[data-testid="${PAY_DIALOG}"]`)).includes(`faltarão ${brl('70,00')}`));
  await shot(driver, 'payment-dialog');
  await clickButton(driver, 'Registrar pagamento', PAY_DIALOG);
  await waitFor('the dialog to close', async () => !(await exists(driver, `[data-testid="${PAY_DIALOG}"]`)), 10000).catch(async (e) => {
    throw new Error(`${e.message}; it says ${JSON.stringify(await dialogError(driver, PAY_DIALOG))}`);
  });
  await waitText(driver, '[data-testid="invoice-total"]', brl('70,00'));
  check((await textOf(driver, '[data-testid="invoice-paid"]')) === `Pago ${brl('100,00')} · Total ${brl('170,00')}`, 'the paid line');
  const itau = (await call(driver, 'get_accounts')).find((a) => a.id === bank.id);
  check(itau.balance_cents === 490000, `bank balance ${itau.balance_cents}`);

  // Esc closes a dialog.
  await clickButton(driver, 'Novo lançamento');
  await press(driver, ESCAPE);
  await waitFor('Esc to close the dialog', async () => !(await exists(driver, `[data-testid="${ENTRY_DIALOG}"]`)), 5000);

  // The window's minimum size.
  await bridgeCall(driver, 'plugin:window|set_size', { label: 'main', value: { Logical: { width: 720, height: 520 } } });
  await waitFor('the small window', async () => (await driver.execute('return window.innerWidth')) <= 730, 10000);
  await shot(driver, 'cards-min');
  await clickButton(driver, 'Novo lançamento');
  await clickButton(driver, 'Parcelado', ENTRY_DIALOG);
  const inside = await driver.execute(
    `const b = [...document.querySelectorAll('[data-testid="${ENTRY_DIALOG}"] .modal-actions button')].map((e) => e.getBoundingClientRect());
     return b.length === 2 && b.every((r) => r.bottom <= window.innerHeight && r.right <= window.innerWidth && r.width > 4);`,
  );
  check(inside, 'the entry dialog buttons leave the window');
  await shot(driver, 'new-entry-min');
});
