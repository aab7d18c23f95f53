// The investments screen in the real program: a position created with an
// empty "Valor atual" takes the applied value, a revaluation shows the gain
// and its rate, marking it redeemed drops it from the tiles, and deleting it
// empties the list.
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { brl, clickButton, exists, openScreen, setValue, signedInApp, textOf, tile, typeInto, waitText } from './ui_actions.mjs';

const DLG = '[data-testid="new-investment-dialog"]';
const UPD = '[data-testid="update-investment-dialog"]';
const bodyText = (driver) => driver.execute('return document.body.innerText');

await withApp('investments-screen', async ({ driver }) => {
  await signedInApp(driver);
  const r = await bridgeCall(driver, 'create_account', {
    input: { name: 'Corretora', type: 'checking', balance_cents: 0, color: '#3b82f6' },
  });
  check(r.ok, `create_account ${JSON.stringify(r)}`);
  await openScreen(driver, 'investments', 'Investimentos');
  await waitFor('the empty card', async () => (await bodyText(driver)).includes('Nenhum investimento cadastrado'));

  await clickButton(driver, 'Novo investimento');
  await clickButton(driver, 'Criar investimento', 'new-investment-dialog');
  check((await textOf(driver, `${DLG} [role="alert"]`)) === 'Informe a instituicao', 'no institution text');
  await typeInto(driver, `${DLG} [name="institution"]`, 'Banco Azul');
  await typeInto(driver, `${DLG} [name="name"]`, 'CDB 110% CDI');
  await clickButton(driver, 'Criar investimento', 'new-investment-dialog');
  check((await textOf(driver, `${DLG} [role="alert"]`)) === 'Valor aplicado invalido', 'no applied text');
  await typeInto(driver, `${DLG} [name="applied"]`, '10.000,00');
  await waitText(driver, `${DLG} [data-summary="current"]`, brl('10.000,00'));
  await clickButton(driver, 'Criar investimento', 'new-investment-dialog');
  await waitFor('the dialog to close', async () => !(await exists(driver, DLG)));

  await waitText(driver, '[data-testid="investment-detail"] h2', 'CDB 110% CDI');
  await waitText(driver, tile('value'), brl('10.000,00'));
  await waitText(driver, tile('current'), brl('10.000,00'));
  const [inv] = (await bridgeCall(driver, 'get_investments')).value;
  check(inv.current_value_cents === 1000000, `stored current ${inv.current_value_cents}`);

  // Revalued: the gain and its rate.
  await clickButton(driver, 'Atualizar valor');
  await waitFor('the value dialog', () => exists(driver, UPD));
  check((await driver.execute(`return document.querySelector('${UPD} [name="value"]').value`)) === '10.000,00', 'prefill');
  await typeInto(driver, `${UPD} [name="value"]`, '11.250,50');
  await clickButton(driver, 'Salvar', 'update-investment-dialog');
  await waitFor('the value dialog to close', async () => !(await exists(driver, UPD)));
  await waitText(driver, tile('gain'), brl('1.250,50'));
  await waitText(driver, tile('return'), '12,51%');
  await waitText(driver, tile('yield'), brl('1.250,50'));

  // Redeemed positions leave the tiles.
  await clickButton(driver, 'Atualizar valor');
  await setValue(driver, `${UPD} [name="status"]`, 'redeemed');
  await clickButton(driver, 'Salvar', 'update-investment-dialog');
  await waitText(driver, tile('current'), brl('0,00'));
  check((await bodyText(driver)).includes('Resgatado'), 'no Resgatado tag');

  await clickButton(driver, 'Excluir investimento');
  await waitFor('the list empty', async () => (await bodyText(driver)).includes('Nenhum investimento cadastrado'));
  check((await bridgeCall(driver, 'get_investments')).value.length === 0, 'investment left');
});
