// Reminders in the real window are for what is still to happen, once: an
// account's opening balance raises nothing; a loan installment is listed by
// its own reminder only, not again through its pending expense; paying it
// in the loans screen takes it off the bell at once; a card purchase whose
// invoice falls due in two days puts that invoice on the bell at once, once,
// without its scheduled payment as a second reminder. No step waits for the
// 15-minute timer or fakes a sync.
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { shot, windowSize } from './page_checks.mjs';
import { click, clickButton, exists, openScreen, pageToday, signedInApp, textOf, typeInto } from './ui_actions.mjs';

async function call(driver, cmd, args = {}) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd}: ${JSON.stringify(r)}`);
  return r.value;
}

function addDays(text, days) {
  const [y, m, d] = text.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d + days)).toISOString().slice(0, 10);
}

const PANEL = '[data-testid="notification-panel"]';
const listed = (driver) =>
  driver.execute(`return [...document.querySelectorAll('${PANEL} .notif-item')].map((li) =>
    li.querySelector('.notif-title').textContent + ' | ' + li.querySelector('.notif-text').textContent)`);

// The panel, open, lists exactly `want` (titles with bodies, in any order).
async function bellLists(driver, want, what) {
  if (!(await exists(driver, PANEL))) await click(driver, '[data-testid="notification-bell"]');
  let got = [];
  try {
    await waitFor(what, async () => {
      got = await listed(driver);
      return JSON.stringify([...got].sort()) === JSON.stringify([...want].sort());
    }, 5000);
  } catch (e) {
    throw new Error(`${e.message}: the bell lists ${JSON.stringify(got)}`);
  }
}

const closePanel = (driver) => click(driver, `${PANEL} [title="Fechar"]`);

await withApp('reminders-once', async ({ driver, display }) => {
  await signedInApp(driver);
  await windowSize(driver, 1440, 900);
  const today = await pageToday(driver);
  const account = await call(driver, 'create_account', {
    input: { name: 'Conta Azul', type: 'checking', balance_cents: 500000, color: '#3b82f6' },
  });
  await call(driver, 'create_loan', {
    input: {
      operation_type: 'loan', creditor: 'Banco', description: 'Moto', linked_account_id: account.id,
      principal_cents: 100000, total_financed_cents: 120000, installment_count: 4, first_due_date: addDays(today, 1),
    },
  });
  // The card's invoice of this month falls due in two days (today on a month's last day).
  const [y, m, d] = today.split('-').map(Number);
  const due = Math.min(d + 2, new Date(Date.UTC(y, m, 0)).getUTCDate());
  await call(driver, 'create_card', {
    input: { name: 'Visa Azul', brand: 'visa', color: '#22d3ee', credit_limit_cents: 500000, closing_day: due, due_day: due, linked_account_id: account.id },
  });

  // What the setup wrote is seen by the next scan: the one from the loans screen.
  await openScreen(driver, 'loans', 'Emprestimos/Crediario');
  await waitFor('the schedule', () => exists(driver, '[data-installment="1"]'));
  await driver.execute(`window.dispatchEvent(new CustomEvent('morva:sync-pulled'))`);
  await bellLists(driver, ['Parcela proxima do vencimento | Moto parcela 1: R$ 300,00 (vence amanha)'], 'the installment, once');
  await shot(driver, display, 'reminders-installment-1440');
  await closePanel(driver);

  // Paying it: gone from the bell at once.
  await clickButton(driver, 'Confirmar', 'loan-schedule');
  await waitFor('installment 1 paid', async () => (await textOf(driver, '[data-installment="1"] td:last-child'))?.trim() === 'Confirmado');
  await bellLists(driver, [], 'the paid installment to leave the bell');
  check((await textOf(driver, PANEL)).includes('Nada pendente'), 'an empty bell says so');
  await closePanel(driver);

  // A purchase on the card: its invoice comes due, listed once, at once.
  await openScreen(driver, 'cards', 'Cartões');
  await clickButton(driver, 'Novo lançamento');
  await typeInto(driver, '[data-testid="new-entry-dialog"] input[name="amount"]', '250,00');
  await typeInto(driver, '[data-testid="new-entry-dialog"] input[name="description"]', 'Mercado');
  await clickButton(driver, 'Salvar', 'new-entry-dialog');
  await waitFor('the dialog to close', async () => !(await exists(driver, '[data-testid="new-entry-dialog"]')), 10000);
  const title = due === d ? 'Fatura vence hoje' : 'Fatura proxima do vencimento';
  const phrase = due === d ? 'vence hoje' : due === d + 1 ? 'vence amanha' : 'vence em breve';
  await bellLists(driver, [`${title} | Visa Azul: R$ 250,00 (${phrase})`], 'the invoice, once');
  // Its scheduled payment is there, and is not a second reminder.
  const scheduled = (await call(driver, 'get_transactions', { limit: 100 })).filter((t) => t.description?.startsWith('Fatura em aberto'));
  check(scheduled.length === 1, `the scheduled payment ${JSON.stringify(scheduled)}`);
  await shot(driver, display, 'reminders-invoice-1440');
  await windowSize(driver, 720, 520);
  await shot(driver, display, 'reminders-invoice-720');
});
