// Steps shared by the cards screen tests: commands through the bridge, the
// viewed month and its arrows, keys, and the rows of the purchase list.
import fs from 'node:fs';
import path from 'node:path';
import { bridgeCall, check, sleep, waitFor } from './harness.mjs';
import { exists, textOf } from './ui_actions.mjs';

export const ESCAPE = '\uE00C';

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
