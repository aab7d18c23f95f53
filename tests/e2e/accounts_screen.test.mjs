// The accounts screen in the real program: creating accounts with and
// without a dated opening balance, the validation texts, a "Cotas/Consórcio"
// sub-account counting as patrimony, editing, the reference balance and
// deletion, each reflected in the tiles.
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import {
  brl,
  click,
  clickButton,
  exists,
  openScreen,
  setValue,
  signedInApp,
  textOf,
  tile,
  typeInto,
  waitText,
} from './ui_actions.mjs';

async function expectTiles(driver, total, patrimony, cards) {
  // The tiles can change one after another (the total may not change at all): wait for every one.
  await waitText(driver, tile('total'), brl(total));
  await waitText(driver, tile('accounts'), brl(total));
  await waitText(driver, tile('patrimony'), brl(patrimony));
  await waitText(driver, tile('cards'), brl(cards));
}

const dialogError = (driver, dialog) => textOf(driver, `[data-testid="${dialog}"] [role="alert"]`);

async function accounts(driver) {
  const r = await bridgeCall(driver, 'get_accounts');
  check(r.ok, `get_accounts ${JSON.stringify(r)}`);
  return r.value;
}

await withApp('accounts-screen', async ({ driver }) => {
  await signedInApp(driver);
  await openScreen(driver, 'accounts', 'Contas');
  await waitFor('the empty state', async () => (await driver.execute('return document.body.innerText')).includes('Nenhuma conta ainda'));

  // Validation texts, in order.
  await clickButton(driver, 'Nova conta');
  await clickButton(driver, 'Criar conta', 'new-account-dialog');
  check((await dialogError(driver, 'new-account-dialog')) === 'Nome é obrigatório', 'no name text');
  await typeInto(driver, '[data-testid="new-account-dialog"] input[name="name"]', 'Itaú');
  await typeInto(driver, '[data-testid="new-account-dialog"] input[name="balance"]', 'abc');
  await clickButton(driver, 'Criar conta', 'new-account-dialog');
  check((await dialogError(driver, 'new-account-dialog')) === 'Saldo inválido', 'no balance text');

  // Without a date: the balance is the account's own.
  await typeInto(driver, '[data-testid="new-account-dialog"] input[name="balance"]', '1000,50');
  await setValue(driver, '[data-testid="new-account-dialog"] select[name="bank"]', 'itau');
  await clickButton(driver, 'Criar conta', 'new-account-dialog');
  await waitFor('the dialog to close', async () => !(await exists(driver, '[data-testid="new-account-dialog"]')));
  await expectTiles(driver, '1.000,50', '0,00', '0,00');
  await waitText(driver, '[data-testid="accounts-count"]', '1 conta cadastrada');

  // With a date: 0 in the account, its reference, and a "Saldo anterior" expense on that date.
  await clickButton(driver, 'Nova conta');
  await typeInto(driver, '[data-testid="new-account-dialog"] input[name="name"]', 'Nubank');
  await typeInto(driver, '[data-testid="new-account-dialog"] input[name="balance"]', '-200');
  await setValue(driver, '[data-testid="new-account-dialog"] input[name="balanceDate"]', '10/01/2026');
  await clickButton(driver, 'Criar conta', 'new-account-dialog');
  await expectTiles(driver, '800,50', '0,00', '0,00');
  const nubank = (await accounts(driver)).find((a) => a.name === 'Nubank');
  check(nubank.balance_cents === -20000 && nubank.balance_reference_cents === -20000, `nubank ${JSON.stringify(nubank)}`);
  check(nubank.balance_reference_date === '2026-01-10', `reference date ${nubank.balance_reference_date}`);
  let r = await bridgeCall(driver, 'get_transactions', { limit: 100 });
  const opening = r.value.filter((t) => t.account_id === nubank.id);
  check(
    opening.length === 1 && opening[0].description === 'Saldo anterior' && opening[0].transaction_type === 'expense' &&
      opening[0].amount_cents === 20000 && opening[0].date === '2026-01-10',
    `opening rows ${JSON.stringify(opening)}`,
  );

  // A "Cotas/Consórcio" sub-account counts as patrimony, not as available money.
  await clickEl(driver, 'Itaú', 'Subconta');
  await clickButton(driver, 'Criar subconta', 'sub-account-dialog');
  check((await dialogError(driver, 'sub-account-dialog')) === 'Nome é obrigatório', 'no sub-account name text');
  await typeInto(driver, '[data-testid="sub-account-dialog"] input[name="name"]', 'Consórcio');
  await setValue(driver, '[data-testid="sub-account-dialog"] input[name="balance"]', '');
  await clickButton(driver, 'Criar subconta', 'sub-account-dialog');
  check((await dialogError(driver, 'sub-account-dialog')) === 'Saldo inicial invalido', 'no initial balance text');
  await setValue(driver, '[data-testid="sub-account-dialog"] select[name="subtype"]', 'quota');
  await waitFor('the patrimony note', async () =>
    (await textOf(driver, '[data-testid="sub-account-dialog"]')).includes('O saldo desta subconta será contabilizado como Patrimônio, não como Saldo disponível.'));
  await typeInto(driver, '[data-testid="sub-account-dialog"] input[name="balance"]', '500');
  await clickButton(driver, 'Criar subconta', 'sub-account-dialog');
  await expectTiles(driver, '800,50', '500,00', '0,00');
  await click(driver, '.account-card[data-account="Itaú"] button[title="Expandir subcontas"]');
  await waitFor('the sub-account row', async () =>
    ((await textOf(driver, '.sub-account-row[data-account="Consórcio"]')) ?? '').includes('Patrimônio'));

  // A card account: created with its card, its balance 0 whatever was typed.
  await clickButton(driver, 'Nova conta');
  await typeInto(driver, '[data-testid="new-account-dialog"] input[name="name"]', 'Visa Ouro');
  await setValue(driver, '[data-testid="new-account-dialog"] select[name="type"]', 'credit_card');
  await typeInto(driver, '[data-testid="new-account-dialog"] input[name="limit"]', '-1');
  await clickButton(driver, 'Criar conta + cartão', 'new-account-dialog');
  check((await dialogError(driver, 'new-account-dialog')) === 'Limite inválido', 'no limit text');
  await typeInto(driver, '[data-testid="new-account-dialog"] input[name="limit"]', '5000');
  await typeInto(driver, '[data-testid="new-account-dialog"] input[name="lastFour"]', '12a345');
  await clickButton(driver, 'Criar conta + cartão', 'new-account-dialog');
  await waitFor('the card section', async () => ((await textOf(driver, '[data-testid="card-accounts"] h2')) ?? '').includes('1'));
  r = await bridgeCall(driver, 'get_cards');
  check(r.ok && r.value.length === 1 && r.value[0].name === 'Visa Ouro' && r.value[0].last_four === '1234' &&
    r.value[0].credit_limit_cents === 500000, `cards ${JSON.stringify(r)}`);
  const cardAccounts = (await accounts(driver)).filter((a) => a.type === 'credit_card');
  check(cardAccounts.length === 1 && cardAccounts[0].balance_cents === 0, `card accounts ${JSON.stringify(cardAccounts)}`);
  await expectTiles(driver, '800,50', '500,00', '0,00');

  // The card account's edit refuses a negative limit once its card is read.
  await clickEl(driver, 'Visa Ouro', 'Editar conta');
  await waitFor('the card limit', async () =>
    (await driver.execute('return document.querySelector(\'[data-testid="account-details-dialog"] input[name="limit"]\').value')) === '5000');
  await typeInto(driver, '[data-testid="account-details-dialog"] input[name="limit"]', '-1');
  await clickButton(driver, 'Salvar', 'account-details-dialog');
  check((await dialogError(driver, 'account-details-dialog')) === 'Limite invalido', 'no card limit text');
  await clickButton(driver, 'Cancelar', 'account-details-dialog');

  // Editing: a blank name is refused, a new name saved.
  await clickEl(driver, 'Nubank', 'Editar conta');
  await typeInto(driver, '[data-testid="account-details-dialog"] input[name="name"]', ' ');
  await clickButton(driver, 'Salvar', 'account-details-dialog');
  check((await dialogError(driver, 'account-details-dialog')) === 'Nome obrigatório', 'no blank-name text');
  await typeInto(driver, '[data-testid="account-details-dialog"] input[name="name"]', 'Nubank PJ');
  await clickButton(driver, 'Salvar', 'account-details-dialog');
  await waitFor('Salvo', async () => !!(await byText(driver, 'Salvo')));

  // The reference balance tab writes its transaction and the reference.
  await clickButton(driver, 'Saldo anterior', 'account-details-dialog');
  await typeInto(driver, '[data-testid="account-details-dialog"] input[name="referenceValue"]', 'x');
  await clickButton(driver, 'Registrar', 'account-details-dialog');
  check((await dialogError(driver, 'account-details-dialog')) === 'Valor invalido', 'no reference value text');
  await typeInto(driver, '[data-testid="account-details-dialog"] input[name="referenceValue"]', '300');
  await setValue(driver, '[data-testid="account-details-dialog"] input[name="referenceDate"]', '');
  await clickButton(driver, 'Registrar', 'account-details-dialog');
  check((await dialogError(driver, 'account-details-dialog')) === 'Data obrigatoria', 'no reference date text');
  await setValue(driver, '[data-testid="account-details-dialog"] input[name="referenceDate"]', '01/02/2026');
  await clickButton(driver, 'Registrar', 'account-details-dialog');
  await waitFor('the registered text', async () =>
    ((await textOf(driver, '[data-testid="account-details-dialog"]')) ?? '').includes('Saldo anterior registrado.'));
  await clickButton(driver, 'Fechar', 'account-details-dialog');
  await expectTiles(driver, '1.100,50', '500,00', '0,00');
  const pj = (await accounts(driver)).find((a) => a.name === 'Nubank PJ');
  check(pj && pj.balance_reference_cents === 30000 && pj.balance_reference_date === '2026-02-01', `pj ${JSON.stringify(pj)}`);

  // Deleting goes at once.
  await clickEl(driver, 'Nubank PJ', 'Excluir conta');
  await expectTiles(driver, '1.000,50', '500,00', '0,00');
  check(!(await accounts(driver)).some((a) => a.name === 'Nubank PJ'), 'deleted account still listed');
});

// A button of the account card named `name`, by its title or text.
async function clickEl(driver, name, label) {
  await driver.execute(
    `const card = document.querySelector('.account-card[data-account="' + arguments[0] + '"]');
     const b = [...card.querySelectorAll('button')].find((x) => x.title === arguments[1] || x.textContent.trim() === arguments[1]);
     b.click();`,
    [name, label],
  );
}

function byText(driver, text) {
  return driver.execute(
    'return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === arguments[0])',
    [text],
  );
}
