// Page actions for the screen tests: find by CSS or by a button's text,
// click and type through WebDriver, and set selects and date fields the way
// the browser's own pickers do.
import { bridgeCall, check, waitFor, waitForBridge } from './harness.mjs';

export const CTRL = '\uE009';

// An amount as the interface writes it: "R$", a no-break space, then the number.
export const brl = (text) => `R$\u00a0${text}`;
// The value of a summary tile of the accounts screen.
export const tile = (id) => `[data-tile="${id}"] .tile-value`;

async function elementBy(driver, using, value) {
  const el = await driver.request('POST', driver.s('/element'), { using, value });
  return Object.values(el)[0];
}

export const byCss = (driver, css) => elementBy(driver, 'css selector', css);

// The visible button whose text is `text`, inside `scope` (a CSS selector).
export function byButton(driver, text, scope = '') {
  const base = scope ? `//*[@data-testid='${scope}']` : '';
  return elementBy(driver, 'xpath', `${base}//button[normalize-space()='${text}']`);
}

// A click can land while the window is still settling after a resize or a
// restart (the element moving or covered); a click refused for that is tried again.
export async function clickEl(driver, id) {
  for (let attempt = 1; ; attempt++) {
    try {
      await driver.request('POST', driver.s(`/element/${id}/click`), {});
      return;
    } catch (e) {
      const settling = /not interactable|click intercepted/i.test(String(e?.message));
      if (!settling || attempt >= 3) throw e;
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}

export const click = async (driver, css) => clickEl(driver, await byCss(driver, css));
export const clickButton = async (driver, text, scope) => clickEl(driver, await byButton(driver, text, scope));

export async function typeInto(driver, css, text) {
  const id = await byCss(driver, css);
  await driver.request('POST', driver.s(`/element/${id}/clear`), {});
  if (text !== '') await driver.request('POST', driver.s(`/element/${id}/value`), { text });
}

// Sets a select or an input through the native setter, as a picker would.
export function setValue(driver, css, value) {
  return driver.execute(
    `const el = document.querySelector(arguments[0]);
     if (!el) throw new Error('no element ' + arguments[0]);
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);
     el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`,
    [css, value],
  );
}

export const textOf = (driver, css) =>
  driver.execute('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [css]);

// The page's local today, YYYY-MM-DD.
export const pageToday = (driver) =>
  driver.execute(
    'const d = new Date(); return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0")',
  );

export const exists = (driver, css) => driver.execute('return !!document.querySelector(arguments[0])', [css]);

export async function chord(driver, ...keys) {
  const down = keys.map((value) => ({ type: 'keyDown', value }));
  const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }));
  await driver.request('POST', driver.s('/actions'), {
    actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }],
  });
  await driver.request('DELETE', driver.s('/actions'));
}

export async function waitText(driver, css, want) {
  try {
    await waitFor(`${css} to read ${JSON.stringify(want)}`, async () => (await textOf(driver, css)) === want, 10000);
  } catch (e) {
    const page = await driver.execute('return document.body.innerText');
    throw new Error(`${e.message}; it reads ${JSON.stringify(await textOf(driver, css))}; page:\n${page}`);
  }
}

const section = (driver) => textOf(driver, '[data-testid="titlebar-section"]');

// Tells the program's offline sign-in page how to answer the next sign-in:
// "continue", "deny" or "other-state"; null leaves it to a click.
export function localSignInAnswer(driver, answer) {
  return driver.execute(
    `if (arguments[0] === null) localStorage.removeItem('morva.localSignIn.answer');
     else localStorage.setItem('morva.localSignIn.answer', arguments[0]);`,
    [answer],
  );
}

// A first start's sign-in: "Entrar com Google" on the sign-in screen, the
// offline sign-in page answering at once, then the terms accepted.
export async function signInLocally(driver) {
  await waitForBridge(driver);
  await localSignInAnswer(driver, 'continue');
  await waitFor('the sign-in screen', async () => (await section(driver)) === 'Autenticação', 20000);
  await clickButton(driver, 'Entrar com Google');
  await waitFor('the terms step', async () => (await section(driver)) === 'Termos de Uso');
  await waitFor('the terms document', () =>
    driver.execute(
      `const b = [...document.querySelectorAll('button')].find((e) => e.textContent === 'Li e Aceito');
       return !!b && !b.disabled;`,
    ),
  );
  await settlingClick(driver, () => clickButton(driver, 'Li e Aceito'), 'the main view', async () =>
    (await section(driver)) !== 'Termos de Uso',
  );
}

// The window changes size as the user signs in or out, and a click sent while
// it moves can land beside its target without an error. `act` is tried again
// (three times in all) until `done` holds; `act` must do nothing once it has
// taken effect, so a late click cannot undo the first.
export async function settlingClick(driver, act, what, done) {
  for (let attempt = 1; ; attempt++) {
    await act().catch(() => undefined);
    try {
      await waitFor(what, done, 8000);
      return;
    } catch (e) {
      if (attempt === 3) throw e;
    }
  }
}

// Signed in with a profile in place, so the main view opens on the dashboard.
export async function signedInApp(driver) {
  await waitForBridge(driver);
  const r = await bridgeCall(driver, 'create_usuario', {
    input: { nome: 'Ana', nascimento: '1990-05-01', celular: '(11) 99999-0000', email: 'ana@example.com', foto: null },
  });
  check(r.ok, `create_usuario: ${JSON.stringify(r)}`);
  await signInLocally(driver);
  await waitFor('the dashboard', async () => (await section(driver)) === 'Dashboard');
}

// The card is clicked only while no panel (not even its loading frame) shows.
export async function openProfilePanel(driver) {
  try {
    await settlingClick(
      driver,
      async () => (await exists(driver, '.profile-backdrop')) || click(driver, '.user-card'),
      'the profile panel',
      () => exists(driver, '[data-testid="profile-panel"]'),
    );
  } catch (e) {
    const loading = await exists(driver, '[data-testid="profile-skeleton"]');
    throw new Error(`${e.message} (${loading ? 'still loading the profile' : 'no panel opened'})`);
  }
}

export async function openScreen(driver, id, title) {
  await click(driver, `.sidebar [data-screen="${id}"]`);
  await waitFor(`the screen ${id}`, async () => (await textOf(driver, '[data-testid="titlebar-section"]')) === title);
}
