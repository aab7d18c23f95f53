// The accounts and transactions screens as a Brazilian user meets them, with
// real key presses: a date field emptied by Backspace and an amount that
// rounds to 0 cents are refused before anything is written; "1.234,56" is
// read as R$ 1.234,56; Ctrl+N after a series reopens the form with the
// amount selected and a single repeat; Esc closes the top dialog. Then, at
// the window's minimum size, every row keeps its description, account and
// amount visible and apart, no tile cuts its figure, and every dialog keeps
// its buttons inside the window.
import { bridgeCall, check, sleep, waitFor, withApp } from './harness.mjs';
import { CTRL, chord, click, clickButton, exists, openScreen, pageToday, setValue, signedInApp, textOf, typeInto } from './ui_actions.mjs';

const FORM = '[data-testid="new-transaction-form"]';
const BACKSPACE = '\uE003';
const END = '\uE010';
const ESCAPE = '\uE00C';

async function keys(driver, text) {
  const actions = [];
  for (const ch of text) actions.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch });
  await driver.request('POST', driver.s('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await driver.request('DELETE', driver.s('/actions'));
}

const valueOf = (driver, css) =>
  driver.execute('const e = document.querySelector(arguments[0]); return e ? e.value : null;', [css]);

async function rows(driver) {
  const r = await bridgeCall(driver, 'get_transactions', { limit: 1000 });
  check(r.ok, `get_transactions ${JSON.stringify(r)}`);
  return r.value;
}

async function alertIs(driver, want) {
  await waitFor(`the form to say ${want}`, async () => (await textOf(driver, `${FORM} [role="alert"]`)) === want, 5000).catch(
    async (e) => {
      throw new Error(`${e.message}; it says ${JSON.stringify(await textOf(driver, `${FORM} [role="alert"]`))}`);
    },
  );
}

// What is wrong with the layout on screen now: elements hidden, cut,
// overlapping or outside the window.
function layoutProblems(driver) {
  return driver.execute(`
    const problems = [];
    const W = window.innerWidth, H = window.innerHeight;
    const box = (el) => el.getBoundingClientRect();
    const shown = (el, what) => {
      const r = box(el);
      if (r.width < 4 || r.height < 4) problems.push(what + ' has no room (' + r.width + 'x' + r.height + ')');
      if (r.left < 0 || r.right > W + 0.5) problems.push(what + ' leaves the window (' + r.left + '..' + r.right + ' of ' + W + ')');
      return r;
    };
    const apart = (a, b, what) => {
      const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (x > 0.5 && y > 0.5) problems.push(what + ' overlap');
    };
    const uncut = (el, what) => {
      if (el.scrollWidth > el.clientWidth + 1) problems.push(what + ' is cut (' + el.scrollWidth + ' > ' + el.clientWidth + ')');
    };
    for (const row of document.querySelectorAll('.tx-row[data-row-id]')) {
      const name = 'row ' + JSON.stringify(row.dataset.description);
      const d = shown(row.querySelector('.tx-desc strong'), name + ' description');
      const a = shown(row.querySelector('.tx-account'), name + ' account');
      const m = shown(row.querySelector('.tx-amount'), name + ' amount');
      const b = shown(row.querySelector('.tx-running'), name + ' running balance');
      apart(d, a, name + ' description and account');
      apart(d, m, name + ' description and amount');
      apart(a, m, name + ' account and amount');
      apart(m, b, name + ' amount and running balance');
      uncut(row.querySelector('.tx-amount'), name + ' amount');
      const full = row.dataset.description;
      const desc = row.querySelector('.tx-desc strong');
      if (full && desc.title !== full) problems.push(name + ' has no full text on hover');
    }
    for (const el of document.querySelectorAll('.tile-value')) uncut(el, 'tile ' + el.textContent);
    for (const el of document.querySelectorAll('.tile')) shown(el, 'tile ' + el.textContent);
    for (const card of document.querySelectorAll('.account-card')) {
      const c = shown(card, 'card ' + card.dataset.account);
      for (const el of card.querySelectorAll('button, .amount, strong')) {
        const r = box(el);
        if (r.width && (r.left < c.left - 0.5 || r.right > c.right + 0.5)) problems.push('in card ' + card.dataset.account + ', ' + (el.title || el.textContent) + ' pokes out');
      }
      const name = card.querySelector('.account-card-name strong');
      if (name.title !== card.dataset.account) problems.push('card ' + card.dataset.account + ' has no full name on hover');
    }
    const dialog = document.querySelector('[role="dialog"]');
    if (dialog) {
      for (const b of dialog.querySelectorAll('.modal-actions:last-child button')) {
        const r = box(b);
        if (r.top < 0 || r.bottom > H + 0.5 || r.left < 0 || r.right > W + 0.5)
          problems.push('dialog button ' + b.textContent + ' is outside the window (' + Math.round(r.top) + '..' + Math.round(r.bottom) + ' of ' + H + ')');
      }
      for (const l of dialog.querySelectorAll('label.check')) {
        if (box(l).height > 40) problems.push('check box label ' + l.textContent + ' is squeezed');
      }
    }
    return problems;`);
}

async function expectLayout(driver, where) {
  const problems = await layoutProblems(driver);
  check(problems.length === 0, `${where}:\n  ${problems.join('\n  ')}`);
}

await withApp('forms-and-layout', async ({ driver }) => {
  await signedInApp(driver);
  let r = await bridgeCall(driver, 'create_account', {
    input: { name: 'Sicredi Pioneira RS Conta Corrente Empresarial Principal', type: 'checking', balance_cents: 123456789, color: '#a3e635', bank_slug: 'sicredi' },
  });
  check(r.ok, `create_account ${JSON.stringify(r)}`);
  const main = r.value.id;
  r = await bridgeCall(driver, 'create_account', { input: { name: 'Nubank', type: 'checking', balance_cents: 0, color: '#a855f7' } });
  const nubank = r.value.id;
  r = await bridgeCall(driver, 'create_sub_account', {
    parentId: main, name: 'Reserva de emergência para o ano que vem', accountSubtype: 'quota', bankSlug: 'sicredi', initialBalance: 98765.43, color: null,
  });
  check(r.ok, `create_sub_account ${JSON.stringify(r)}`);
  const today = await pageToday(driver);
  r = await bridgeCall(driver, 'create_transaction', {
    input: { account_id: main, transaction_type: 'expense', amount_cents: 987654321, description: 'Pagamento do condomínio do edifício residencial com fundo de reserva e taxa extra', category: 'cat-other', date: today, status: 'confirmed' },
  });
  check(r.ok, `create_transaction ${JSON.stringify(r)}`);
  const before = (await rows(driver)).length;

  // Ctrl+N: the form, with the amount focused.
  await chord(driver, CTRL, 'n');
  await waitFor('the new form', () => exists(driver, FORM));
  check((await valueOf(driver, `${FORM} input[name="date"]`)) === today.split('-').reverse().join('/'), 'the date shows as dd/mm/aaaa');
  await keys(driver, '10');
  await typeInto(driver, `${FORM} input[name="description"]`, 'Padaria');

  // One Backspace in the date: the field shows what is left, and Salvar refuses it.
  await click(driver, `${FORM} input[name="date"]`);
  await keys(driver, END + BACKSPACE);
  const partial = await valueOf(driver, `${FORM} input[name="date"]`);
  check(partial.length === 9, `after one Backspace the date shows ${JSON.stringify(partial)}`);
  await click(driver, `${FORM} [data-testid="transaction-submit"]`);
  await alertIs(driver, 'Data inválida');
  await click(driver, `${FORM} input[name="date"]`);
  await keys(driver, END + BACKSPACE.repeat(10));
  check((await valueOf(driver, `${FORM} input[name="date"]`)) === '', 'the emptied date field shows nothing');
  await click(driver, `${FORM} [data-testid="transaction-submit"]`);
  await alertIs(driver, 'Data obrigatória');
  await click(driver, `${FORM} input[name="date"]`);
  await keys(driver, today.split('-').reverse().join(''));

  // An amount that rounds to 0 cents.
  await typeInto(driver, `${FORM} input[name="amount"]`, '0,001');
  await click(driver, `${FORM} [data-testid="transaction-submit"]`);
  await alertIs(driver, 'Valor inválido');
  check((await rows(driver)).length === before, 'a refused form wrote a row');

  // "1.234,56" is R$ 1.234,56.
  await typeInto(driver, `${FORM} input[name="amount"]`, '1.234,56');
  await click(driver, `${FORM} [data-testid="transaction-submit"]`);
  await waitFor('the form to close', async () => !(await exists(driver, FORM)));
  const padaria = (await rows(driver)).filter((t) => t.description === 'Padaria');
  check(padaria.length === 1 && padaria[0].amount_cents === 123456 && padaria[0].date === today, `Padaria ${JSON.stringify(padaria)}`);

  // A monthly series, then Ctrl+N: typing replaces the amount; the repeat is single again.
  await chord(driver, CTRL, 'n');
  await waitFor('the new form', () => exists(driver, FORM));
  await typeInto(driver, `${FORM} input[name="amount"]`, '50');
  await typeInto(driver, `${FORM} input[name="description"]`, 'Academia');
  await click(driver, `${FORM} [data-recurrence="fixed"]`);
  // The weekend box sits on one line beside its text.
  await expectLayout(driver, 'the series form');
  await click(driver, `${FORM} [data-testid="transaction-submit"]`);
  await waitFor('the form to close', async () => !(await exists(driver, FORM)));
  await chord(driver, CTRL, 'n');
  await waitFor('the new form', () => exists(driver, FORM));
  await sleep(200);
  await keys(driver, '25,90');
  check((await valueOf(driver, `${FORM} input[name="amount"]`)) === '25,90', `amount ${await valueOf(driver, `${FORM} input[name="amount"]`)}`);
  check((await textOf(driver, `${FORM} [data-recurrence][aria-checked="true"]`)) === 'Unico', 'the repeat type stayed a series');
  check((await textOf(driver, `${FORM} [data-testid="transaction-submit"]`)) === 'Salvar', 'the button still creates a series');

  // Esc closes the form as Cancelar does.
  const count = (await rows(driver)).length;
  await keys(driver, ESCAPE);
  await waitFor('Esc to close the form', async () => !(await exists(driver, FORM)), 5000);
  check((await rows(driver)).length === count, 'Esc wrote a row');

  // Esc on the accounts screen: the top dialog only.
  await openScreen(driver, 'accounts', 'Contas');
  await clickButton(driver, 'Nova conta');
  await waitFor('the new account dialog', () => exists(driver, '[data-testid="new-account-dialog"]'));
  await keys(driver, ESCAPE);
  await waitFor('Esc to close the dialog', async () => !(await exists(driver, '[data-testid="new-account-dialog"]')), 5000);

  // The window's minimum size.
  await bridgeCall(driver, 'plugin:window|set_size', { label: 'main', value: { Logical: { width: 720, height: 520 } } });
  await waitFor('the small window', async () => (await driver.execute('return window.innerWidth')) <= 730, 10000);
  await sleep(300);
  await click(driver, '.account-card button[title="Expandir subcontas"]');
  await waitFor('the sub-account row', () => exists(driver, '.sub-account-row'));
  await expectLayout(driver, 'accounts at the minimum size');
  await clickButton(driver, 'Nova conta');
  await setValue(driver, '[data-testid="new-account-dialog"] select[name="type"]', 'credit_card');
  await expectLayout(driver, 'the card account dialog at the minimum size');
  await keys(driver, ESCAPE);
  await driver.execute(`[...document.querySelectorAll('.account-card button')].find((b) => b.title === 'Editar conta').click()`);
  await waitFor('the details dialog', () => exists(driver, '[data-testid="account-details-dialog"]'));
  await expectLayout(driver, 'the account details dialog at the minimum size');
  await keys(driver, ESCAPE);

  await openScreen(driver, 'transactions', 'Transações');
  await waitFor('the rows', async () => (await driver.execute('return document.querySelectorAll(".tx-row[data-row-id]").length')) >= 3);
  await expectLayout(driver, 'transactions at the minimum size');
  await clickButton(driver, 'Nova Transação');
  await waitFor('the new form', () => exists(driver, FORM));
  await setValue(driver, `${FORM} select[name="type"]`, 'transfer');
  await setValue(driver, `${FORM} select[name="transferKind"]`, 'between');
  await setValue(driver, `${FORM} select[name="destination"]`, nubank);
  // Out of the sticky buttons' way first, as the user scrolls the dialog.
  await driver.execute(`document.querySelector('${FORM} [data-recurrence="installment"]').scrollIntoView({ block: 'center' })`);
  await click(driver, `${FORM} [data-recurrence="installment"]`);
  await expectLayout(driver, 'the installment transfer form at the minimum size');
  await keys(driver, ESCAPE);
  await driver.execute(`const r = document.querySelector('.tx-row[data-description="Padaria"]'); r.scrollIntoView(); r.click();`);
  await waitFor('the edit form', () => exists(driver, '[data-testid="edit-transaction-form"]'));
  await expectLayout(driver, 'the edit form at the minimum size');
});
