// The categories and budgets screens in the real program: categories
// created, edited (a subcategory moved under another parent) and deleted
// after the confirmation in both tabs, with the list's groups and counts; a
// budget typed as "1.234,56" with one chip of each product, "abc" refused,
// income categories never offered, its consumption after an expense, and a
// budget saved for another month moving the screen there. Then the layout at
// 1440x900 and at the minimum window size.
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { brl, click, clickButton, exists, openScreen, pageToday, setValue, signedInApp, textOf, typeInto, waitText } from './ui_actions.mjs';
import { bodyText, expectTidy, shot, waitBody, windowSize } from './page_checks.mjs';

const CAT_FORM = '[data-testid="category-form"]';
const BUDGET_FORM = '[data-testid="budget-form"]';

async function categories(driver, product) {
  const r = await bridgeCall(driver, 'get_categories_list', { product });
  check(r.ok, `get_categories_list ${JSON.stringify(r)}`);
  return r.value;
}

const groupCount = (driver, key) => textOf(driver, `[data-group="${key}"] h3 .count`);
const formAlert = (driver) => textOf(driver, '.screen [role="alert"]');

async function createCategory(driver, name, type, parentName) {
  await typeInto(driver, `${CAT_FORM} input[name="name"]`, name);
  await setValue(driver, `${CAT_FORM} select[name="type"]`, type);
  if (parentName) {
    const id = await driver.execute(
      `return [...document.querySelectorAll('${CAT_FORM} select[name="parent"] option')].find((o) => o.textContent === arguments[0]).value`,
      [parentName],
    );
    await setValue(driver, `${CAT_FORM} select[name="parent"]`, id);
  }
  await clickButton(driver, 'Criar', 'category-form');
  await waitFor(`${name} in the list`, () => exists(driver, `[data-category="${name}"]`));
}

async function clickRow(driver, name, text) {
  await driver.execute(
    `const row = document.querySelector('[data-category="' + arguments[0] + '"]');
     [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[1] || b.title === arguments[1]).click();`,
    [name, text],
  );
}

await withApp('planning-screens', async ({ driver, display }) => {
  await signedInApp(driver);
  await windowSize(driver, 1440, 900);

  // Categories: the seeded list, grouped and counted.
  await openScreen(driver, 'category', 'Categorias');
  await waitText(driver, '[data-testid="category-list"] h2 .count', '8 itens');
  check((await groupCount(driver, 'income')) === '1' && (await groupCount(driver, 'expense')) === '6' && (await groupCount(driver, 'both')) === '1',
    `group counts ${await bodyText(driver)}`);
  await clickButton(driver, 'Criar', 'category-form');
  await waitFor('the blank name text', async () => (await formAlert(driver)) === 'Nome da categoria é obrigatório.');

  await createCategory(driver, 'Pets', 'expense');
  await createCategory(driver, 'Ração', 'expense', 'Alimentacao');
  await waitText(driver, '[data-testid="category-list"] h2 .count', '10 itens');
  check((await textOf(driver, '[data-category="Ração"] .cat-name')) === '↳ Ração', 'the subcategory is marked');
  check((await groupCount(driver, 'expense')) === '7', 'Pets counts among the expense groups');

  // Edit: the subcategory moves under Pets.
  await clickRow(driver, 'Ração', 'Editar');
  await waitText(driver, `${CAT_FORM} h2`, 'Editar categoria');
  const parentOptions = await driver.execute(`return [...document.querySelectorAll('${CAT_FORM} select[name="parent"] option')].map((o) => o.textContent)`);
  check(!parentOptions.includes('Ração') && parentOptions.includes('Pets'), `parent options ${parentOptions}`);
  const pets = (await categories(driver, 'transactions')).find((c) => c.name === 'Pets');
  await setValue(driver, `${CAT_FORM} select[name="parent"]`, pets.id);
  await clickButton(driver, 'Salvar', 'category-form');
  await waitFor('the move', async () => (await categories(driver, 'transactions')).find((c) => c.name === 'Ração')?.parent_id === pets.id);
  await waitText(driver, `${CAT_FORM} h2`, 'Nova categoria');
  await shot(driver, display, 'categories-1440');

  // Delete, after the confirmation.
  await clickRow(driver, 'Ração', 'Excluir');
  await waitText(driver, '[data-testid="confirm-dialog"] .confirm-text', 'Excluir "Ração"? Lancamentos vinculados serao movidos para Outros.');
  await expectTidy(driver, 'the delete confirmation');
  await clickButton(driver, 'Excluir', 'confirm-dialog');
  await waitFor('Ração gone', async () => !(await categories(driver, 'transactions')).some((c) => c.name === 'Ração'));
  await waitFor('Ração gone from the list', async () => !(await exists(driver, '[data-category="Ração"]')));

  // The cards tab.
  await click(driver, '.tabs [role="tab"]:nth-child(2)');
  await waitText(driver, '.screen-title', 'Categorias de Cartoes');
  await waitText(driver, '[data-testid="category-list"] h2 .count', '9 itens');
  await createCategory(driver, 'Assinaturas', 'both');
  check((await groupCount(driver, 'both')) === '2', 'Assinaturas among "Ambos"');
  await clickRow(driver, 'Assinaturas', 'Editar');
  await typeInto(driver, `${CAT_FORM} input[name="name"]`, 'Streaming');
  await clickButton(driver, 'Salvar', 'category-form');
  await waitFor('the rename', () => exists(driver, '[data-category="Streaming"]'));
  check((await categories(driver, 'cards')).some((c) => c.name === 'Streaming' && c.type === 'both'), 'the card category renamed');
  await clickRow(driver, 'Streaming', 'Excluir');
  await waitText(driver, '[data-testid="confirm-dialog"] .confirm-text', 'Excluir "Streaming"? Lancamentos vinculados serao movidos para Outros.');
  await clickButton(driver, 'Excluir', 'confirm-dialog');
  await waitFor('Streaming gone', async () => !(await categories(driver, 'cards')).some((c) => c.name === 'Streaming'));

  // Budgets: income categories are never chips.
  await openScreen(driver, 'budgets', 'Orçamentos');
  await waitFor('the chips', () => exists(driver, `${BUDGET_FORM} [data-product="cards"] [data-category="Mercado"]`));
  const chips = await driver.execute(`return [...document.querySelectorAll('${BUDGET_FORM} .chip')].map((c) => c.closest('[data-product]').dataset.product + ':' + c.textContent)`);
  check(!chips.includes('transactions:Salario') && !chips.includes('cards:Estorno'), `income chips offered: ${chips}`);
  check(chips.includes('transactions:Pets') && chips.includes('transactions:Outros'), `chips ${chips}`);
  const today = await pageToday(driver);
  const month = today.slice(0, 7);
  await waitBody(driver, 'Nenhum orcamento criado para');

  await clickButton(driver, 'Criar', 'budget-form');
  await waitFor('the name text', async () => (await formAlert(driver)) === 'Nome do orçamento é obrigatório.');
  await typeInto(driver, `${BUDGET_FORM} input[name="name"]`, 'Mercado do mês');
  await typeInto(driver, `${BUDGET_FORM} input[name="amount"]`, 'abc');
  await click(driver, `${BUDGET_FORM} [data-product="transactions"] [data-category="Alimentacao"]`);
  await click(driver, `${BUDGET_FORM} [data-product="cards"] [data-category="Mercado"]`);
  await clickButton(driver, 'Criar', 'budget-form');
  await waitFor('the amount text', async () => (await formAlert(driver)) === 'Informe um valor maior que zero.');
  let r = await bridgeCall(driver, 'get_budgets', { month });
  check(r.value.budgets.length === 0, 'a refused budget was written');
  await typeInto(driver, `${BUDGET_FORM} input[name="amount"]`, '1.234,56');
  await clickButton(driver, 'Criar', 'budget-form');
  await waitFor('the budget card', () => exists(driver, '[data-budget="Mercado do mês"]'));
  r = await bridgeCall(driver, 'get_budgets', { month });
  const saved = r.value.budgets[0];
  check(saved.amount_cents === 123456 && saved.categories.length === 2 && saved.alert_threshold === 90,
    `budget ${JSON.stringify(saved)}`);
  check((await textOf(driver, '[data-tile="planned"] .tile-value')) === brl('1.234,56'), 'Planejado');

  // An expense in one of its categories shows as consumption.
  r = await bridgeCall(driver, 'create_account', { input: { name: 'Itaú', type: 'checking', balance_cents: 0, color: '#a3e635' } });
  check(r.ok, `create_account ${JSON.stringify(r)}`);
  r = await bridgeCall(driver, 'create_transaction', {
    input: { account_id: r.value.id, transaction_type: 'expense', amount_cents: 30000, description: 'Feira', category: 'cat-food', date: today, status: 'confirmed' },
  });
  check(r.ok, `create_transaction ${JSON.stringify(r)}`);
  await clickButton(driver, 'Atualizar');
  await waitText(driver, '[data-budget="Mercado do mês"] [data-field="spent"]', brl('300,00'));
  await waitText(driver, '[data-tile="spent"] .tile-value', brl('300,00'));
  await waitText(driver, '[data-tile="available"] .tile-value', brl('934,56'));
  check((await textOf(driver, '[data-testid="budget-usage"] strong')) === '24.3%', `usage ${await textOf(driver, '[data-testid="budget-usage"] strong')}`);
  check((await textOf(driver, '[data-budget="Mercado do mês"] .chip-wrap')).includes(`Alimentacao ${brl('300,00')}`), 'category chip with its spending');
  await shot(driver, display, 'budgets-1440');

  // Editing fills the form with the amount as typed.
  await clickButton(driver, 'Editar', 'budget-list');
  await waitText(driver, `${BUDGET_FORM} h2`, 'Editar orcamento');
  check((await driver.execute(`return document.querySelector('${BUDGET_FORM} input[name="amount"]').value`)) === '1234,56', 'edited amount');
  await clickButton(driver, 'Cancelar', 'budget-form');

  // Saved for next month: the screen moves there.
  const next = await driver.execute('const d = new Date(); const n = new Date(d.getFullYear(), d.getMonth() + 1, 1, 12); return [n.getFullYear(), String(n.getMonth() + 1).padStart(2, "0")]');
  await typeInto(driver, `${BUDGET_FORM} input[name="name"]`, 'Lazer');
  await typeInto(driver, `${BUDGET_FORM} input[name="amount"]`, '200');
  await setValue(driver, `${BUDGET_FORM} select[name="year"]`, String(next[0]));
  await setValue(driver, `${BUDGET_FORM} select[name="monthNumber"]`, next[1]);
  await click(driver, `${BUDGET_FORM} [data-product="transactions"] [data-category="Lazer"]`);
  await clickButton(driver, 'Criar', 'budget-form');
  const nextLabel = await driver.execute(`const s = new Date(${next[0]}, ${Number(next[1]) - 1}, 1, 12).toLocaleDateString('pt-BR', { month: 'long', year: 'numeric' }); return s.charAt(0).toUpperCase() + s.slice(1);`);
  await waitText(driver, '[data-testid="budget-month"]', nextLabel);
  await waitFor('the next month budget', () => exists(driver, '[data-budget="Lazer"]'));
  check(!(await exists(driver, '[data-budget="Mercado do mês"]')), 'this month budget shown in next month');

  // Delete with its question.
  await clickButton(driver, 'Excluir', 'budget-list');
  await waitText(driver, '[data-testid="confirm-dialog"] .confirm-text', 'Excluir o orcamento "Lazer"?');
  await clickButton(driver, 'Excluir', 'confirm-dialog');
  await waitBody(driver, `Nenhum orcamento criado para ${nextLabel.charAt(0).toLowerCase()}${nextLabel.slice(1)}.`);
  await click(driver, 'button[title="Mes anterior"]');
  await waitFor('this month again', () => exists(driver, '[data-budget="Mercado do mês"]'));
  await expectTidy(driver, 'budgets at 1440x900');

  // The minimum window size.
  await windowSize(driver, 720, 520);
  await expectTidy(driver, 'budgets at the minimum size');
  await shot(driver, display, 'budgets-min');
  await openScreen(driver, 'category', 'Categorias');
  await waitFor('the list', () => exists(driver, '[data-category="Pets"]'));
  await expectTidy(driver, 'categories at the minimum size');
  await shot(driver, display, 'categories-min');
  await clickRow(driver, 'Pets', 'Excluir');
  await waitFor('the question', () => exists(driver, '[data-testid="confirm-dialog"]'));
  await expectTidy(driver, 'the confirmation at the minimum size');
  await driver.request('POST', driver.s('/actions'), { actions: [{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }] });
  await waitFor('Esc to close the question', async () => !(await exists(driver, '[data-testid="confirm-dialog"]')), 5000);
  check((await categories(driver, 'transactions')).some((c) => c.name === 'Pets'), 'Esc deleted the category');
});
