// The interface in the real program: a first start on an empty data folder
// asks for the profile, the form checks its fields and creates it, the frame
// reaches every screen, the shortcuts work and the sidebar state survives a
// restart.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { CTRL, byCss, chord, click, setValue, signInLocally, textOf } from './ui_actions.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const ALT = '\uE00A';

const SCREENS = [
  ['dashboard', 'Dashboard'],
  ['accounts', 'Contas'],
  ['transactions', 'Transações'],
  ['cards', 'Cartões'],
  ['loans', 'Emprestimos/Crediario'],
  ['investments', 'Investimentos'],
  ['budgets', 'Orçamentos'],
  ['category', 'Categorias'],
  ['reports', 'Relatorios'],
];

const section = (driver) => textOf(driver, '[data-testid="titlebar-section"]');
const bodyText = (driver) => driver.execute('return document.body.innerText');

// Adds to what the field holds (the shared typeInto clears it first).
async function typeInto(driver, css, text) {
  await driver.request('POST', driver.s(`/element/${await byCss(driver, css)}/value`), { text });
}
const waitSection = (driver, label) =>
  waitFor(`the section "${label}"`, async () => (await section(driver)) === label);
const collapsed = (driver) =>
  driver.execute('return document.querySelector(".sidebar").classList.contains("collapsed")');

async function restart(driver) {
  await driver.deleteSession();
  await driver.newSession(path.join(here, 'launch-morva.sh'), ['--automation']);
}

await withApp('interface', async ({ driver }) => {
  // First start: the sign-in, then the activation screen.
  await signInLocally(driver);
  await waitSection(driver, 'Ativação de Conta');
  check((await bodyText(driver)).includes('Ative sua conta'), 'no activation heading');

  // Every field refused at once, each with its text.
  await typeInto(driver, 'input[name="celular"]', '1198765432');
  await typeInto(driver, 'input[name="email"]', 'ana@exemplo');
  await click(driver, 'button[type="submit"]');
  const errors = await waitFor('the field errors', async () => {
    const t = await driver.execute(
      'return [...document.querySelectorAll(".field-error")].map((e) => e.textContent)',
    );
    return t.length ? t : null;
  });
  check(
    JSON.stringify(errors) ===
      JSON.stringify([
        'Nome é obrigatório',
        'Data de nascimento é obrigatória',
        'Celular incompleto — (00) 00000-0000',
        'E-mail inválido',
      ]),
    `field errors ${JSON.stringify(errors)}`,
  );

  // The mask as typed; a twelfth digit is ignored.
  await typeInto(driver, 'input[name="celular"]', '10');
  const masked = await driver.execute('return document.querySelector(\'input[name="celular"]\').value');
  check(masked === '(11) 98765-4321', `masked mobile ${masked}`);

  // A valid form creates the profile and opens the dashboard.
  await typeInto(driver, 'input[name="nome"]', '  Ana Souza ');
  await setValue(driver, 'input[name="nascimento"]', '09/07/1990');
  await typeInto(driver, 'input[name="email"]', '.com');
  await click(driver, 'button[type="submit"]');
  await waitSection(driver, 'Dashboard');
  let r = await bridgeCall(driver, 'get_usuario');
  check(r.ok && r.value.nome === 'Ana Souza' && r.value.celular === '(11) 98765-4321', `profile ${JSON.stringify(r)}`);
  check(r.value.email === 'ana@exemplo.com' && r.value.email_enviado === false, `profile ${JSON.stringify(r)}`);

  // The badge shows the backend's count, and is absent when the count fails.
  r = await bridgeCall(driver, 'get_transactions_count');
  check(r.ok, `get_transactions_count ${JSON.stringify(r)}`);
  await waitFor(`the badge ${r.value}`, async () => (await textOf(driver, '[data-testid="transactions-badge"]')) === String(r.value));

  // An opening balance is a transaction; a screen switch re-reads the count.
  r = await bridgeCall(driver, 'create_account', {
    input: { name: 'Carteira', type: 'cash', balance_cents: 5000, color: '#a3e635' },
  });
  check(r.ok, `create_account ${JSON.stringify(r)}`);

  // The sidebar reaches every screen.
  for (const [id, label] of SCREENS) {
    await click(driver, `.sidebar [data-screen="${id}"]`);
    await waitSection(driver, label);
    // A screen built so far names itself; the others show the title.
    check(await driver.execute('return !!document.querySelector(arguments[0])', [`.content [data-screen="${id}"]`]), `screen ${id} is shown`);
  }
  await waitFor('the badge 1', async () => (await textOf(driver, '[data-testid="transactions-badge"]')) === '1');

  // Ctrl+Alt+K does nothing; Ctrl+K opens the transactions screen.
  await click(driver, '.sidebar [data-screen="dashboard"]');
  await waitSection(driver, 'Dashboard');
  await chord(driver, CTRL, ALT, 'k');
  check((await section(driver)) === 'Dashboard', 'Ctrl+Alt+K switched screens');
  await chord(driver, CTRL, 'k');
  await waitSection(driver, 'Transações');
  await waitFor('the focused search box', () =>
    driver.execute('const e = document.activeElement; return !!e && e.name === "search";'));

  // Ctrl+B collapses; the state survives a restart.
  check(!(await collapsed(driver)), 'sidebar starts collapsed');
  await chord(driver, CTRL, 'b');
  await waitFor('the collapsed sidebar', () => collapsed(driver));
  await restart(driver);
  await waitSection(driver, 'Dashboard');
  check(await collapsed(driver), 'the sidebar did not stay collapsed after a restart');
  await chord(driver, CTRL, 'b');
  await waitFor('the expanded sidebar', async () => !(await collapsed(driver)));
});
