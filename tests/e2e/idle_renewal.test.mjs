// The renewed sign-in after an hour without input, on the test build's manual
// clock: input before the hour starts the wait over; the renewal dialog opens
// over the screen the user was on and stays through further input; a failed
// renewal keeps it, a renewed sign-in returns to that screen. In the next run,
// "Sair da conta" in the dialog signs out, and a restart stays signed out.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, sleep, waitFor, withApp } from './harness.mjs';
import { expectTidy, shot, windowSize } from './page_checks.mjs';
import { byCss, chord, clickButton, clickEl, exists, localSignInAnswer, openScreen, signedInApp, textOf } from './ui_actions.mjs';

const HOUR = 3_600_000;
const MINUTE = 60_000;
const SHIFT = '\uE008';
const ESC = '\uE00C';
const DIALOG = '[role="dialog"][aria-label="Sessao expirada"]';

const here = path.dirname(fileURLToPath(import.meta.url));
const section = (driver) => textOf(driver, '[data-testid="titlebar-section"]');
const waitSection = (driver, label) =>
  waitFor(`the section "${label}"`, async () => (await section(driver)) === label, 20000);

async function restart(driver) {
  await driver.deleteSession();
  await driver.newSession(path.join(here, 'launch-morva.sh'), ['--automation']);
}

// Moves the page's clock forward; answers how many timers still wait on it.
function advance(driver, ms) {
  return driver.execute(
    `if (!window.__morvaTestClock) throw new Error('the page has no test clock');
     return window.__morvaTestClock.advance(arguments[0]);`,
    [ms],
  );
}

const waitRenewal = (driver) => waitFor('the renewal dialog', () => exists(driver, DIALOG), 10000);
async function expectNoRenewal(driver, when) {
  // A render the timer asked for would have landed by now.
  await sleep(400);
  check(!(await exists(driver, DIALOG)), `the renewal dialog opened ${when}`);
}

// A click on the accounts count line: input that does nothing else.
const clickIdle = async (driver) => clickEl(driver, await byCss(driver, '[data-testid="accounts-count"]'));

await withApp('idle_renewal', async ({ driver, display }) => {
  await signedInApp(driver);
  await openScreen(driver, 'accounts', 'Contas');
  check((await advance(driver, 0)) === 1, 'the inactivity timer does not wait on the test clock');

  // Input before the hour is up starts the wait over: a key, then a click.
  await advance(driver, HOUR - MINUTE);
  await expectNoRenewal(driver, 'before the hour');
  await chord(driver, SHIFT);
  await advance(driver, HOUR - MINUTE);
  await expectNoRenewal(driver, 'within an hour of a key press');
  await clickIdle(driver);
  await advance(driver, HOUR - 1);
  await expectNoRenewal(driver, 'within an hour of a click');
  await advance(driver, 1);
  await waitRenewal(driver);

  // Over the screen the user was on, with its texts.
  check((await section(driver)) === 'Contas', `under the dialog: ${await section(driver)}`);
  check(await exists(driver, '.accounts-screen'), 'the accounts screen left');
  const text = await driver.execute('return document.querySelector(arguments[0]).textContent', [DIALOG]);
  for (const want of [
    'Sessao expirada',
    'Entre novamente',
    'Sua sessao expirou por inatividade. Faca login com Google para continuar usando o Morva.',
    'Por seguranca, confirme o acesso com a mesma conta Google.',
    'Entrar com Google',
    'Sair da conta',
  ])
    check(text.includes(want), `the renewal dialog lacks "${want}":\n${text}`);
  check(await exists(driver, `${DIALOG} [title="Login necessario"]`), 'no "Login necessario" badge');
  for (const [w, h] of [[1440, 900], [720, 520]]) {
    await windowSize(driver, w, h);
    await expectTidy(driver, `renewal ${w}x${h}`);
    const outside = await driver.execute(
      `return [...document.querySelectorAll(arguments[0] + ' button')].filter((b) => {
         const r = b.getBoundingClientRect();
         return r.top < 0 || r.left < 0 || r.bottom > window.innerHeight + 0.5 || r.right > window.innerWidth + 0.5;
       }).map((b) => b.textContent);`,
      [DIALOG],
    );
    check(outside.length === 0, `renewal ${w}x${h}: out of reach: ${outside.join(', ')}`);
    await shot(driver, display, `renewal-${w}`);
  }

  // Input once it is asked for, Esc included, does not dismiss it.
  await chord(driver, ESC);
  await clickEl(driver, await byCss(driver, `${DIALOG} h2`));
  await advance(driver, HOUR);
  await sleep(400);
  check(await exists(driver, DIALOG), 'input closed the renewal dialog');
  check((await advance(driver, 0)) === 0, 'an inactivity timer runs while renewal is asked for');

  // A failed renewal shows why and keeps the dialog.
  await localSignInAnswer(driver, 'deny');
  await clickButton(driver, 'Entrar com Google');
  await waitFor('the renewal error', async () => (await textOf(driver, '[data-testid="renewal-error"]')) === 'Login cancelado.');
  check(await exists(driver, DIALOG), 'a failed renewal closed the dialog');

  // Renewed with the same account: back where the user was, and the wait starts over.
  await localSignInAnswer(driver, 'continue');
  await clickButton(driver, 'Entrar com Google');
  await waitFor('the renewal dialog gone', async () => !(await exists(driver, DIALOG)));
  check((await section(driver)) === 'Contas', `after renewal: ${await section(driver)}`);
  await advance(driver, HOUR - 1);
  await expectNoRenewal(driver, 'before an hour after the renewal');

  // The next run: still signed in, then "Sair da conta" from the dialog.
  await restart(driver);
  await waitSection(driver, 'Dashboard');
  await advance(driver, HOUR);
  await waitRenewal(driver);
  await clickButton(driver, 'Sair da conta');
  await waitSection(driver, 'Autenticação');
  check(!(await exists(driver, DIALOG)), 'the renewal dialog outlived the sign-out');
  check((await advance(driver, 0)) === 0, 'an inactivity timer runs while signed out');
  check(
    (await driver.execute("return localStorage.getItem('morva.localAuth.signedIn')")) === null,
    'the sign-out was not kept',
  );

  await restart(driver);
  await waitSection(driver, 'Autenticação');
  await advance(driver, 2 * HOUR);
  await expectNoRenewal(driver, 'while signed out after a restart');
  check((await section(driver)) === 'Autenticação', 'signed in again after a restart');
});
