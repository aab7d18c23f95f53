// The sign-in gate in the real program, offline: the program's own sign-in
// page in the "google-oauth" window answers the loopback listener with the
// code and the state it was given. Failures leave the user signed out; the
// profile panel keeps what it saves across restarts; deleting everything
// leaves an empty database and the sign-in screen.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bridgeCall, check, sleep, waitFor, withApp } from './harness.mjs';
import { expectTidy, shot, windowSize } from './page_checks.mjs';
import {
  byButton,
  chord,
  click,
  clickButton,
  clickEl,
  localSignInAnswer,
  openProfilePanel,
  openScreen,
  settlingClick,
  signInLocally,
  textOf,
  typeInto,
} from './ui_actions.mjs';

const ESC = '\uE00C';

const here = path.dirname(fileURLToPath(import.meta.url));
const section = (driver) => textOf(driver, '[data-testid="titlebar-section"]');
const waitSection = (driver, label) =>
  waitFor(`the section "${label}"`, async () => (await section(driver)) === label, 20000);
const windows = async (driver) => (await bridgeCall(driver, 'plugin:window|get_all_windows')).value;

function filesUnder(dir) {
  return fs.readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((e) => e.isFile())
    .map((e) => path.join(e.parentPath ?? e.path, e.name));
}

async function restart(driver) {
  await driver.deleteSession();
  await driver.newSession(path.join(here, 'launch-morva.sh'), ['--automation']);
}

async function failedAttempt(driver, answer, text, act = async () => {}) {
  await localSignInAnswer(driver, answer);
  await clickButton(driver, 'Entrar com Google');
  await act();
  await waitFor(`the text "${text}"`, async () => (await textOf(driver, '[data-testid="signin-error"]')) === text);
  check((await section(driver)) === 'Autenticação', 'left the sign-in screen');
  await waitFor('the sign-in window gone', async () => JSON.stringify(await windows(driver)) === '["main"]');
  const enabled = await driver.execute(
    `const b = [...document.querySelectorAll('button')].find((e) => e.textContent === 'Entrar com Google');
     return !!b && !b.disabled;`,
  );
  check(enabled, `"Entrar com Google" not usable again after ${answer}`);
}

// The test build's token endpoint: a stand-in that records each form and
// answers as `reply` says.
const token = { forms: [], reply: { id_token: 'id-local', access_token: 'access-local' } };
const tokenServer = http.createServer((req, res) => {
  let body = '';
  req.on('data', (d) => (body += d));
  req.on('end', () => {
    token.forms.push(Object.fromEntries(new URLSearchParams(body)));
    res.writeHead(token.reply.error ? 400 : 200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(token.reply));
  });
});
await new Promise((r) => tokenServer.listen(0, '127.0.0.1', r));
process.env.MORVA_GOOGLE_TOKEN_URL = `http://127.0.0.1:${tokenServer.address().port}/token`;

await withApp('sign_in', async ({ driver, display, dataHome }) => {
  await waitSection(driver, 'Autenticação');
  await driver.execute("localStorage.setItem('morva.localSignIn.exchange', 'true')");
  const body = await driver.execute('return document.body.innerText');
  check(body.includes('Acesse sua conta') && body.includes('Entre com sua conta Google para continuar.'), body);
  for (const [w, h] of [[1440, 900], [720, 520]]) {
    await windowSize(driver, w, h);
    await expectTidy(driver, `sign-in ${w}x${h}`);
    await shot(driver, display, `sign-in-${w}`);
  }

  await failedAttempt(driver, 'deny', 'Login cancelado.');
  // A redirect with another state is refused by the listener itself: the
  // attempt goes on waiting for its own until the user gives up.
  await failedAttempt(driver, 'other-state', 'Login cancelado.', async () => {
    await waitFor('the sign-in window', async () => (await windows(driver)).includes('google-oauth'));
    await sleep(1500);
    check(!(await textOf(driver, '[data-testid="signin-error"]')), 'another state ended the attempt');
    check((await windows(driver)).includes('google-oauth'), 'the sign-in window closed');
    const r = await bridgeCall(driver, 'plugin:window|close', { label: 'google-oauth' });
    check(r.ok, `close: ${JSON.stringify(r)}`);
  });
  // The user closes the sign-in window before answering.
  await failedAttempt(driver, null, 'Login cancelado.', async () => {
    await waitFor('the sign-in window', async () => (await windows(driver)).includes('google-oauth'));
    const r = await bridgeCall(driver, 'plugin:window|close', { label: 'google-oauth' });
    check(r.ok, `close: ${JSON.stringify(r)}`);
  });
  // Google refusing the code at the token endpoint.
  token.reply = { error: 'invalid_grant', error_description: 'Bad Request' };
  await failedAttempt(driver, 'continue', 'Codigo do Google expirado ou ja utilizado. Tente entrar novamente.');
  token.reply = { id_token: 'id-local', access_token: 'access-local' };
  check(token.forms.length === 1, `token requests ${JSON.stringify(token.forms)}`);
  const sent = token.forms[0];
  check(
    /^local-[0-9a-f]{32}$/.test(sent.code) && /^http:\/\/localhost:\d+\/$/.test(sent.redirect_uri) &&
      sent.grant_type === 'authorization_code' && /^[A-Za-z0-9_-]{43}$/.test(sent.code_verifier),
    `token form ${JSON.stringify(sent)}`,
  );

  const stillSignedOut = await driver.execute("return localStorage.getItem('morva.localAuth.signedIn')");
  check(stillSignedOut === null, 'a failed attempt signed in');

  // A profile in place so the main view opens on the dashboard.
  let r = await bridgeCall(driver, 'create_usuario', {
    input: { nome: 'Ana', nascimento: '1990-05-01', celular: '(11) 99999-0000', email: 'ana@exemplo.com.br', foto: null },
  });
  check(r.ok, `create_usuario: ${JSON.stringify(r)}`);
  r = await bridgeCall(driver, 'create_account', {
    input: { name: 'Nubank', type: 'checking', balance_cents: 0, color: '#a3e635', bank_slug: null },
  });
  check(r.ok, `create_account: ${JSON.stringify(r)}`);
  await localSignInAnswer(driver, 'continue');
  await clickButton(driver, 'Entrar com Google');
  await waitSection(driver, 'Termos de Uso');
  await waitFor('the terms document', () =>
    driver.execute(
      `const b = [...document.querySelectorAll('button')].find((e) => e.textContent === 'Li e Aceito');
       return !!b && !b.disabled;`,
    ),
  );
  const terms = await textOf(driver, '[data-testid="document-body"]');
  check(terms.includes('PARTE II – POLÍTICA DE PRIVACIDADE') && terms.includes('Encarregado de Proteção de Dados'), terms);
  await windowSize(driver, 720, 520);
  await expectTidy(driver, 'terms 720x520');
  await shot(driver, display, 'terms-720');
  await clickButton(driver, 'Li e Aceito');
  await waitSection(driver, 'Dashboard');
  check(token.forms.length === 2, `the sign-in's exchange: ${token.forms.length} token requests`);

  // The profile panel: a field clicked into keeps what is typed, whichever
  // is the first one touched (the name field opens with them, unfocused).
  await openProfilePanel(driver);
  const fieldValue = (label) =>
    driver.execute(
      `const l = [...document.querySelectorAll('[data-testid="profile-panel"] label.field')].find((f) => f.firstElementChild.textContent === arguments[0]);
       return l.querySelector('input, textarea').value`,
      [label],
    );
  const fieldEl = async (label) =>
    Object.values(await driver.request('POST', driver.s('/element'), {
      using: 'xpath',
      value: `//*[@data-testid='profile-panel']//label[span='${label}']//*[self::input or self::textarea]`,
    }))[0];
  const bioBefore = await fieldValue('Bio curta');
  await clickEl(driver, await fieldEl('Bio curta'));
  await driver.request('POST', driver.s(`/element/${await fieldEl('Bio curta')}/value`), { text: ' Olá!' });
  check((await fieldValue('Bio curta')) === `${bioBefore} Olá!`, `the bio reads ${JSON.stringify(await fieldValue('Bio curta'))}`);
  await clickEl(driver, await fieldEl('Username unico'));
  await driver.request('POST', driver.s(`/element/${await fieldEl('Username unico')}/value`), { text: 'x' });
  check((await fieldValue('Username unico')).endsWith('x'), `the username reads ${await fieldValue('Username unico')}`);
  const nameNow = await driver.execute("return document.querySelector('.name-input').value");
  check(!nameNow.includes('Olá') && !nameNow.endsWith('x'), `the name caught the typing: ${nameNow}`);
  await clickButton(driver, 'Cancelar');
  // A new display name and the light theme, saved.
  await click(driver, '.name-button');
  await typeInto(driver, '.name-input', 'Ana Souza');
  for (const [w, h] of [[720, 520], [1440, 900]]) {
    await windowSize(driver, w, h);
    await expectTidy(driver, `profile ${w}x${h}`);
    await shot(driver, display, `profile-${w}`);
  }
  await clickButton(driver, 'Preferencias');
  await clickButton(driver, 'Light');
  await shot(driver, display, 'profile-preferences');
  await clickButton(driver, 'Salvar');
  await waitFor('the save notice', async () => (await textOf(driver, '[data-testid="profile-notice"]')) === 'Perfil salvo.');

  // Kept across a restart, still signed in.
  await restart(driver);
  await waitSection(driver, 'Dashboard');
  // The redirect's code never reached the disk: no cache, storage or
  // settings file of the run holds it.
  const code = token.forms[1].code;
  const holders = filesUnder(path.dirname(dataHome)).filter((f) => fs.readFileSync(f).includes(code));
  check(holders.length === 0, `the code ${code} is on disk in ${JSON.stringify(holders)}`);
  const theme = await driver.execute("return document.documentElement.getAttribute('data-quendal-theme')");
  check(theme === 'light', `theme after restart: ${theme}`);
  await openProfilePanel(driver);
  await waitFor('the saved name', async () => ((await textOf(driver, '.name-button')) ?? '').trim() === 'Ana Souza');

  // Signing out returns to the sign-in screen; signing in again skips the terms.
  await clickButton(driver, 'Sair da conta');
  await waitSection(driver, 'Autenticação');
  await localSignInAnswer(driver, 'continue');
  // The button shows "Abrindo navegador..." once the sign-in runs, so a second try finds nothing to click.
  await settlingClick(driver, () => clickButton(driver, 'Entrar com Google'), 'the dashboard', async () =>
    (await section(driver)) === 'Dashboard',
  );

  // Deleting everything: confirmed with the sign-in again, then nothing left.
  await openProfilePanel(driver);
  await windowSize(driver, 720, 520);
  const dialogOpen = (label) => driver.execute('return !!document.querySelector(`[role="dialog"][aria-label="${arguments[0]}"]`)', [label]);
  await clickButton(driver, 'Excluir conta');
  await waitFor('the e-mail confirmation', () => dialogOpen('Excluir conta'));
  await expectTidy(driver, 'e-mail confirmation 720x520');
  await shot(driver, display, 'confirm-720');
  await chord(driver, ESC);
  await waitFor('Esc to close the confirmation', async () => !(await dialogOpen('Excluir conta')));
  check(await dialogOpen('Perfil de usuario'), 'Esc closed the panel under the confirmation');
  await clickButton(driver, 'Excluir minha conta');
  await waitFor('the deletion dialog', () => dialogOpen('Excluir minha conta'));
  await expectTidy(driver, 'deletion dialog 720x520');
  await shot(driver, display, 'delete-720');
  await clickEl(driver, await byButton(driver, 'Excluir permanentemente'));
  await waitSection(driver, 'Autenticação');
  for (const [cmd, empty] of [
    ['get_accounts', (v) => Array.isArray(v) && v.length === 0],
    ['get_usuario', (v) => v === null],
    ['get_transactions_count', (v) => v === 0],
  ]) {
    r = await bridgeCall(driver, cmd);
    check(r.ok && empty(r.value), `${cmd} after the deletion: ${JSON.stringify(r)}`);
  }
  const kept = await driver.execute('return Object.keys(localStorage).filter((k) => k !== "morva.localSignIn.answer")');
  check(kept.length === 0 || kept.every((k) => k.startsWith('quendal.theme')), `storage kept ${JSON.stringify(kept)}`);

  // A new user in the same run finds the built-in categories, without a restart.
  r = await bridgeCall(driver, 'create_usuario', {
    input: { nome: 'Bia', nascimento: '1992-02-02', celular: '(11) 98888-0000', email: 'bia@example.com', foto: null },
  });
  check(r.ok, `create_usuario ${JSON.stringify(r)}`);
  await signInLocally(driver);
  await waitSection(driver, 'Dashboard');
  await openScreen(driver, 'category', 'Categorias');
  await waitFor('the built-in categories', async () => {
    const text = (await textOf(driver, 'section[data-screen="category"]')) ?? '';
    return ['Alimentacao', 'Moradia', 'Salario', 'Outros'].every((n) => text.includes(n));
  });
});
tokenServer.close();
console.log('e2e sign in: ok');
