// Steps shared by the cards screen tests: commands through the bridge, the
// viewed month and its arrows, keys, and the rows of the purchase list.
import fs from 'node:fs';
import path from 'node:path';
import { bridgeCall, check, sleep, waitFor } from './harness.mjs';
import { click, exists, textOf, waitText } from './ui_actions.mjs';

export const ESCAPE = '\uE00C';
export const PAY = 'invoice-payment-dialog';

export const dialogError = (driver, dialog) => textOf(driver, `[data-testid="${dialog}"] [role="alert"]`);

export async function alertIs(driver, dialog, want) {
  await waitFor(`${dialog} to say ${want}`, async () => (await dialogError(driver, dialog)) === want, 5000).catch(async (e) => {
    throw new Error(`${e.message}; it says ${JSON.stringify(await dialogError(driver, dialog))}`);
  });
}

export async function call(driver, cmd, args = {}) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd} ${JSON.stringify(r)}`);
  return r.value;
}

export const viewedMonth = (driver) =>
  driver.execute(`return document.querySelector('.month-stepper[data-name="period"] [data-month]').dataset.month`);

export const settled = (driver) => waitFor('the invoice to load', async () => !(await exists(driver, '.loading-overlay')), 10000);

export async function step(driver, label) {
  const before = await viewedMonth(driver);
  await driver.execute(`document.querySelector('.month-stepper[data-name="period"] button[aria-label="${label}"]').click()`);
  await waitFor(`the month after ${before}`, async () => (await viewedMonth(driver)) !== before, 5000);
  await settled(driver);
}

// Steps a dialog's "Fatura de destino" to `month`.
export async function chooseTarget(driver, dialog, month) {
  const stepper = `[data-testid="${dialog}"] .month-stepper[data-name="target"]`;
  for (let i = 0; i < 24; i++) {
    const at = await driver.execute(`return document.querySelector('${stepper} [data-month]').dataset.month`);
    if (at === month) return;
    const label = at < month ? 'Próximo mês' : 'Mês anterior';
    await driver.execute(`document.querySelector('${stepper} button[aria-label="${label}"]').click()`);
  }
  throw new Error(`the target month never reached ${month}`);
}

export async function press(driver, key) {
  await driver.request('POST', driver.s('/actions'), {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  });
  await driver.request('DELETE', driver.s('/actions'));
}

// A screenshot of the page into $MORVA_E2E_SHOTS, when set.
export async function pageShot(driver, name) {
  const dir = process.env.MORVA_E2E_SHOTS;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  await sleep(300);
  const png = await driver.request('GET', driver.s('/screenshot'));
  fs.writeFileSync(path.join(dir, `${name}.png`), Buffer.from(png.value ?? png, 'base64'));
}

export const rowTexts = (driver) =>
  driver.execute(`return [...document.querySelectorAll('.purchase-row[data-row]')].map((r) => r.innerText.replace(/[ \\t\\n]+/g, ' '))`);

// Opens the invoice payment dialog from the summary's own button.
export async function openPayment(driver) {
  await driver.execute(
    `[...document.querySelectorAll('.invoice-buttons button')].find((b) => ['Pagar fatura', 'Lançar pagamento'].includes(b.innerText.trim())).click()`,
  );
  await waitFor('the payment dialog', () => exists(driver, `[data-testid="${PAY}"] select[name="origin"] option:checked[value]:not([value=""])`));
}

export async function submitPayment(driver, button) {
  // The mode chip "Agendar" shares its text with the submit button.
  await waitText(driver, `[data-testid="${PAY}"] [data-testid="submit-payment"]`, button);
  await click(driver, `[data-testid="${PAY}"] [data-testid="submit-payment"]`);
  await waitFor('the payment dialog to close', async () => !(await exists(driver, `[data-testid="${PAY}"]`)), 10000).catch(async (e) => {
    throw new Error(`${e.message}; it says ${JSON.stringify(await dialogError(driver, PAY))}`);
  });
  await settled(driver);
}
