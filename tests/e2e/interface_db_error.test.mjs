// A profile read that fails puts the main view into its database error with
// the failure's text; "TENTAR NOVAMENTE" reads again.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, waitFor, withApp } from './harness.mjs';
import { signInLocally } from './ui_actions.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const sql = (db, text) => execFileSync('sqlite3', [db, text], { encoding: 'utf8' });
const section = (driver) =>
  driver.execute('const e = document.querySelector(\'[data-testid="titlebar-section"]\'); return e && e.textContent;');
const waitSection = (driver, label) =>
  waitFor(`the section "${label}"`, async () => (await section(driver)) === label);

await withApp('interface-db-error', async ({ driver, dataHome }) => {
  await signInLocally(driver);
  await waitSection(driver, 'Ativação de Conta');
  await driver.deleteSession();

  // A profile table the program cannot read (start-up keeps an existing table).
  const db = path.join(dataHome, 'morva', 'morva.db');
  sql(db, 'ALTER TABLE usuario RENAME TO usuario_kept; CREATE TABLE usuario (id INTEGER PRIMARY KEY);');
  await driver.newSession(path.join(here, 'launch-morva.sh'), ['--automation']);

  await waitSection(driver, 'Erro');
  const shown = await driver.execute('return document.body.innerText');
  check(shown.includes('FALHA NO BANCO DE DADOS'), `no error heading in ${shown}`);
  check(
    shown.includes(
      'Este aplicativo requer armazenamento local para funcionar. Não foi possível acessar o banco de dados.',
    ),
    'no error explanation',
  );
  const detail = await driver.execute('return document.querySelector(".db-error-text").textContent');
  check(/no such column/.test(detail), `failure text ${detail}`);

  // The table comes back; the retry reads the (absent) profile again.
  sql(db, 'DROP TABLE usuario; ALTER TABLE usuario_kept RENAME TO usuario;');
  const button = await driver.request('POST', driver.s('/element'), {
    using: 'xpath',
    value: '//button[text()="TENTAR NOVAMENTE"]',
  });
  await driver.request('POST', driver.s(`/element/${Object.values(button)[0]}/click`), {});
  await waitSection(driver, 'Ativação de Conta');
});
