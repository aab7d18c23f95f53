// The loans screen in the real program: a R$ 10.000,00 loan in 12 monthly
// installments at 2% a month created through the dialog (Price, then SAC)
// shows the backend's own schedule; confirming installment 1 debits the
// linked account and marks it paid; deleting the loan removes its schedule.
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { brl, click, clickButton, exists, openScreen, setValue, signedInApp, textOf, tile, typeInto, waitText } from './ui_actions.mjs';

const DLG = '[data-testid="new-loan-dialog"]';
const field = (name) => `${DLG} [name="${name}"]`;

async function call(driver, cmd, args) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd}: ${JSON.stringify(r)}`);
  return r.value;
}

const cents = (c) => brl(new Intl.NumberFormat('pt-BR', { minimumFractionDigits: 2 }).format(c / 100));

async function scheduleOnScreen(driver) {
  return driver.execute(
    `return [...document.querySelectorAll('[data-testid="loan-schedule"] tbody tr')].map((r) =>
       [...r.querySelectorAll('td')].map((td) => td.textContent.trim()))`,
  );
}

async function createLoan(driver, method, description) {
  await clickButton(driver, 'Nova operacao');
  await waitFor('the dialog', () => exists(driver, DLG));
  await typeInto(driver, field('creditor'), 'Banco Azul');
  await typeInto(driver, field('description'), description);
  await setValue(driver, field('method'), method);
  await typeInto(driver, field('principal'), '10.000,00');
  await typeInto(driver, field('rate'), '2');
  // Price at 2% a month over 12: 945,60 a month.
  if (method === 'price') await waitText(driver, `${DLG} [data-summary="average"]`, brl('945,60'));
  if (method === 'sac') await waitText(driver, `${DLG} [data-summary="average"]`, brl('1.033,34'));
  await clickButton(driver, 'Criar operacao', 'new-loan-dialog');
  await waitFor('the dialog to close', async () => !(await exists(driver, DLG)));
  await waitFor('the new loan selected', async () =>
    (await textOf(driver, '[data-testid="loan-detail"] h2')) === description,
  );
}

async function expectScheduleMatches(driver, loan) {
  const rows = await call(driver, 'get_loan_installments', { loanId: loan.id });
  check(rows.length === 12, `${rows.length} installments`);
  await waitFor('the schedule', async () => (await scheduleOnScreen(driver)).length === 12);
  const shown = await scheduleOnScreen(driver);
  rows.forEach((x, i) => {
    const [no, , principal, interest, amount] = shown[i];
    check(no === `${x.installment_no}/12`, `row ${i} number ${no}`);
    check(principal === cents(x.principal_cents), `row ${i} principal ${principal} vs ${x.principal_cents}`);
    check(interest === cents(x.interest_cents), `row ${i} interest ${interest} vs ${x.interest_cents}`);
    check(amount === cents(x.amount_cents), `row ${i} amount ${amount} vs ${x.amount_cents}`);
  });
  return rows;
}

await withApp('loans-screen', async ({ driver }) => {
  await signedInApp(driver);
  const account = await call(driver, 'create_account', {
    input: { name: 'Conta Azul', type: 'checking', balance_cents: 500000, color: '#3b82f6' },
  });
  await openScreen(driver, 'loans', 'Emprestimos/Crediario');
  await waitFor('the empty card', async () =>
    (await driver.execute('return document.body.innerText')).includes('Nenhuma operacao cadastrada'),
  );

  // The checks come in order and keep the dialog open.
  await clickButton(driver, 'Nova operacao');
  await clickButton(driver, 'Criar operacao', 'new-loan-dialog');
  check((await textOf(driver, `${DLG} [role="alert"]`)) === 'Informe o credor', 'no creditor text');
  await typeInto(driver, field('creditor'), 'Banco Azul');
  await typeInto(driver, field('description'), 'Pessoal');
  await setValue(driver, field('method'), 'sac');
  await clickButton(driver, 'Criar operacao', 'new-loan-dialog');
  check(
    (await textOf(driver, `${DLG} [role="alert"]`)) === 'Informe o principal para calcular a amortizacao',
    'no principal text',
  );
  // Parcela atual 5 of 12: four already paid, eight planned.
  await typeInto(driver, field('current'), '5');
  await waitText(driver, `${DLG} [data-summary="planned"]`, '8 parcelas');
  await driver.request('POST', driver.s('/actions'), {
    actions: [{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }],
  });
  await waitFor('Esc to close the dialog', async () => !(await exists(driver, DLG)));

  await createLoan(driver, 'sac', 'SAC pessoal');
  const sacLoan = (await call(driver, 'get_loans')).find((l) => l.description === 'SAC pessoal');
  await expectScheduleMatches(driver, sacLoan);

  await createLoan(driver, 'price', 'Price pessoal');
  const loan = (await call(driver, 'get_loans')).find((l) => l.description === 'Price pessoal');
  const rows = await expectScheduleMatches(driver, loan);
  check(rows.every((x) => Math.abs(x.amount_cents - 94560) <= 12), `price amounts ${rows.map((x) => x.amount_cents)}`);
  await waitText(driver, tile('total'), cents(loan.total_financed_cents));

  // Confirming installment 1 adds the expense to the account and marks it paid.
  await clickButton(driver, 'Confirmar', 'loan-schedule');
  await waitFor('installment 1 confirmed', async () =>
    (await textOf(driver, '[data-installment="1"] td:last-child')) === ' Confirmado'
    || (await textOf(driver, '[data-installment="1"] td:last-child'))?.trim() === 'Confirmado',
  );
  await waitText(driver, tile('paid-detail'), cents(rows[0].amount_cents));
  const after = await call(driver, 'get_accounts');
  const acc = after.find((a) => a.id === account.id);
  const balance = acc.balance_cents ?? Math.round(acc.balance * 100);
  check(balance === 500000 - rows[0].amount_cents, `balance ${balance}`);

  // Deleting removes the operation and its schedule.
  await click(driver, '[data-testid="loan-detail"] [title="Excluir operacao"]');
  await waitFor('the loan gone', async () => !(await call(driver, 'get_loans')).some((l) => l.id === loan.id));
  const left = await bridgeCall(driver, 'get_loan_installments', { loanId: loan.id });
  check(!left.ok || left.value.length === 0, `schedule left: ${JSON.stringify(left)}`);
  await waitFor('the SAC loan selected', async () => (await textOf(driver, '[data-testid="loan-detail"] h2')) === 'SAC pessoal');
});
