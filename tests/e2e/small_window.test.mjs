// The smallest window (720x520) in both themes: the budget form's text shows
// beside the empty name, in view, while the user is at "Criar"; a field
// focused in the new-card dialog comes out from under its buttons; the
// collapsed sidebar names each icon beside it, in the page; accent text,
// selected chips and links read on white in the light theme.
import { bridgeCall, check, sleep, waitFor, withApp } from './harness.mjs';
import { expectTidy, shot, windowSize } from './page_checks.mjs';
import { click, clickButton, exists, openScreen, signedInApp, textOf } from './ui_actions.mjs';

// WCAG contrast of an element's text against the first opaque background
// behind it.
const CONTRAST = `
  const parse = (c) => { const m = c.match(/[\\d.]+/g).map(Number); return { rgb: m.slice(0, 3), a: m.length > 3 ? m[3] : 1 }; };
  const lum = ([r, g, b]) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }; return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b); };
  const back = (el) => { for (let e = el; e; e = e.parentElement) { const c = parse(getComputedStyle(e).backgroundColor); if (c.a > 0.5) return c.rgb; } return [255, 255, 255]; };
  const ratio = (el) => { const a = lum(parse(getComputedStyle(el).color).rgb), b = lum(back(el)); return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05); };`;

async function contrastOf(driver, css) {
  return driver.execute(`${CONTRAST} const el = document.querySelector(arguments[0]); return el ? ratio(el) : null;`, [css]);
}

const setTheme = (driver, theme) =>
  driver.execute(`document.documentElement.setAttribute('data-quendal-theme', arguments[0])`, [theme]);

// Whether an element lies wholly inside the visible part of the screen's scroll area.
const inView = (driver, css) =>
  driver.execute(
    `const el = document.querySelector(arguments[0]); if (!el) return false;
     const r = el.getBoundingClientRect(), v = document.querySelector('.content').getBoundingClientRect();
     return r.height > 0 && r.top >= v.top - 1 && r.bottom <= v.bottom + 1;`,
    [css],
  );

await withApp('small-window', async ({ driver, display }) => {
  await signedInApp(driver);
  const r = await bridgeCall(driver, 'create_account', {
    input: { name: 'Conta Azul', type: 'checking', balance_cents: 100000, color: '#3b82f6' },
  });
  check(r.ok, `create_account ${JSON.stringify(r)}`);
  await windowSize(driver, 720, 520);

  for (const theme of ['dark', 'light']) {
    await setTheme(driver, theme);

    // The budget form: "Criar" at the foot of the form, the name empty.
    await openScreen(driver, 'budgets', 'Orçamentos');
    await waitFor('the categories', () => exists(driver, '[data-testid="budget-form"] .chip'));
    await driver.execute(`document.querySelector('[data-testid="budget-form"] button[type="submit"]').scrollIntoView({ block: 'end' })`);
    await clickButton(driver, 'Criar', 'budget-form');
    const alert = '[data-testid="budget-form"] [role="alert"]';
    await waitFor('the name text', async () => (await textOf(driver, alert)) === 'Nome do orçamento é obrigatório.');
    await waitFor('the text and its field in view', async () => (await inView(driver, alert)) && (await inView(driver, '[data-testid="budget-form"] input[name="name"]'))).catch(async (e) => {
      await shot(driver, display, 'debug');
      throw new Error(`${e.message}: ${JSON.stringify(await driver.execute(`return [document.querySelector('${alert}').getBoundingClientRect(), document.querySelector('.content').getBoundingClientRect(), document.activeElement.outerHTML.slice(0, 80)]`))}`);
    });
    check(await driver.execute(`return document.activeElement === document.querySelector('[data-testid="budget-form"] input[name="name"]')`), 'the name field has no focus');
    await shot(driver, display, `budget-error-720-${theme}`);

    // A selected chip reads in either theme.
    await click(driver, '[data-testid="budget-form"] .chip');
    const chip = await contrastOf(driver, '[data-testid="budget-form"] .chip.active');
    check(chip >= 4.5, `a selected chip's text in the ${theme} theme: contrast ${chip}`);

    // The collapsed sidebar: the label beside the icon, nothing of the desktop's over the icons.
    await click(driver, '.sidebar-toggle');
    await waitFor('the collapsed sidebar', () => exists(driver, '.sidebar.collapsed'));
    await sleep(400); // its width's transition
    check(!(await exists(driver, '.sidebar-entry[title]')), 'a collapsed entry still has a desktop tooltip');
    const [x, y] = await driver.execute(
      `const r = document.querySelector('.sidebar [data-screen="cards"]').getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]`,
    );
    await driver.request('POST', driver.s('/actions'), {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', origin: 'viewport', x: x + 200, y }, { type: 'pointerMove', origin: 'viewport', x, y, duration: 100 },
      ] }],
    });
    await waitFor('the page tooltip', async () => (await textOf(driver, '.sidebar-tip[role="tooltip"]')) === 'Cartoes').catch(async (e) => {
      throw new Error(`${e.message}: hovered ${await driver.execute("return [...document.querySelectorAll(':hover')].map((e) => e.className).join(' > ')")}`);
    });
    const tip = await driver.execute(`const t = document.querySelector('.sidebar-tip').getBoundingClientRect(), s = document.querySelector('.sidebar').getBoundingClientRect();
      return { left: t.left, sidebarRight: s.right, centre: (t.top + t.bottom) / 2 }`);
    check(tip.left >= tip.sidebarRight && Math.abs(tip.centre - y) <= 2, `the tooltip covers the icons: ${JSON.stringify(tip)}`);
    const tipContrast = await contrastOf(driver, '.sidebar-tip');
    check(tipContrast >= 4.5, `the tooltip's text in the ${theme} theme: contrast ${tipContrast}`);
    await shot(driver, display, `sidebar-tip-720-${theme}`);
    await driver.request('DELETE', driver.s('/actions'));
    await click(driver, '.sidebar-toggle');

    // The new-card dialog: "Conta debitada ao pagar" focused comes out from under the buttons.
    await openScreen(driver, 'cards', 'Cartões');
    await waitFor('the cards screen', async () => (await exists(driver, '.card-face.new')) || (await exists(driver, '.cards-empty, [data-testid="no-cards"]')) || ((await textOf(driver, 'section')) ?? '').includes('Nenhum cartão cadastrado.'));
    if (await exists(driver, '.card-face.new')) await click(driver, '.card-face.new');
    else await clickButton(driver, 'Novo cartão');
    const dialog = '[data-testid="new-card-dialog"]';
    await waitFor('the new-card dialog', () => exists(driver, dialog));
    await driver.execute(`document.querySelector(arguments[0] + ' select[name="linked"]').focus()`, [dialog]);
    let place;
    await waitFor('the focused field above the buttons', async () => {
      place = await driver.execute(
        `const f = document.querySelector(arguments[0] + ' select[name="linked"]').getBoundingClientRect();
         const foot = document.querySelector(arguments[0] + ' .modal-actions').getBoundingClientRect();
         const box = document.querySelector(arguments[0]).getBoundingClientRect();
         return { field: [f.top, f.bottom], foot: foot.top, box: box.top }`,
        [dialog],
      );
      return place.field[1] <= place.foot && place.field[0] >= place.box;
    }, 5000).catch((e) => {
      throw new Error(`${e.message}: ${JSON.stringify(place)}`);
    });
    await expectTidy(driver, `new-card dialog 720x520 ${theme}`);
    await shot(driver, display, `new-card-720-${theme}`);
    await clickButton(driver, 'Cancelar', 'new-card-dialog');
  }

  // Links and the title-bar accent in the light theme.
  await setTheme(driver, 'light');
  await openScreen(driver, 'transactions', 'Transações');
  await waitFor('the opening balance row', () => exists(driver, '.tx-row[data-row-id] input[type="checkbox"]'));
  await click(driver, '.tx-row[data-row-id] input[type="checkbox"]');
  await waitFor('a link button', () => exists(driver, '.link-button'));
  const link = await contrastOf(driver, '.link-button');
  check(link >= 4.5, `a link in the light theme: contrast ${link}`);
  const active = await contrastOf(driver, '.sidebar-entry.active');
  check(active >= 4.5, `the current screen's entry in the light theme: contrast ${active}`);
  await windowSize(driver, 1440, 900);
  await shot(driver, display, 'transactions-1440-light');
  await setTheme(driver, 'dark');
  await shot(driver, display, 'transactions-1440-dark');
});
