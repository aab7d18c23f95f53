// The real window on a reference set, through the end-to-end harness
// (Xvfb, WebKitWebDriver, the test build's morva): "Li e Aceito" to the
// dashboard drawn with its figures on the first start of a day, then process
// start to the dashboard drawn, restarted several times, on heavy and on
// stress. The interface shows its splash for at least 3 s after the page
// loads, so the figures also say when the splash went. Each poll of the page is
// stamped; "drawn" is the dashboard with its tiles, its chart, the forecast
// and the invoices shown (no tile placeholder, no "Carregando").
//
// usage: MORVA_BIN=build/morva node bench/first_screen.mjs [BUILD_DIR [runs [heavy|stress|both]]]
//        (default build, 5 runs, both; targets: start to dashboard <= 1 s heavy, <= 1.5 s stress)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bridgeCall, check, sleep, waitForBridge, withApp } from '../tests/e2e/harness.mjs';
import { clickButton, localSignInAnswer, settlingClick } from '../tests/e2e/ui_actions.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.argv[2] ?? path.join(here, '..', 'build'));
const runs = Math.max(1, Number(process.argv[3] ?? 5));
const sets = (process.argv[4] ?? 'both') === 'both' ? ['heavy', 'stress'] : [process.argv[4]];
process.env.MORVA_BIN ??= path.join(buildDir, 'morva');
const launcher = path.join(here, '..', 'tests', 'e2e', 'launch-morva.sh');

// What the page shows at one moment.
const STATE_JS = `
  const section = document.querySelector('[data-testid="titlebar-section"]');
  const loading = [...document.querySelectorAll('.dash-panel .dim')].some((e) => /Carregando/.test(e.textContent));
  const drawn = !!section && section.textContent === 'Dashboard' && !!document.querySelector('[data-testid="dash-grid"]') &&
    !document.querySelector('.tile.placeholder') && !loading;
  return { splash: !!document.querySelector('[data-testid="splash"]'), section: section ? section.textContent : null, drawn };`;

// Polls until the dashboard is drawn; the moments (ms after `t0`) the page
// first answered, the splash went and the dashboard was drawn.
async function watchDashboard(driver, t0, limitMs = 60000) {
  const seen = { page: null, splash: null, splashGone: null, drawn: null };
  for (;;) {
    let s = null;
    try {
      s = await driver.execute(STATE_JS);
    } catch {
      // the page is not there yet
    }
    const at = Date.now() - t0;
    if (s) {
      seen.page ??= at;
      if (s.splash) seen.splash ??= at;
      else if (seen.splash !== null) seen.splashGone ??= at;
      if (s.drawn) {
        seen.drawn = at;
        return seen;
      }
    }
    if (at > limitMs) throw new Error(`no dashboard after ${limitMs} ms (${JSON.stringify(s)})`);
    await sleep(15);
  }
}

const stats = (xs) => {
  const v = xs.filter((x) => x !== null).sort((a, b) => a - b);
  return v.length ? { min: v[0], median: v[Math.floor(v.length / 2)], max: v[v.length - 1] } : null;
};
const line = (label, xs, target = '') => {
  const s = stats(xs);
  console.log(
    `  ${label.padEnd(46)} ${s ? `min ${String(s.min).padStart(6)}  median ${String(s.median).padStart(6)}  max ${String(s.max).padStart(6)} ms` : 'no figure'}  (${xs.length} runs)${target ? `  target ${target}` : ''}`,
  );
  return s;
};

const summary = [];
for (const set of sets) {
  await withApp(`first-screen-${set}`, async ({ driver, dataHome }) => {
    // The harness started the program on an empty folder: stop it and put
    // the reference set where it keeps its file.
    await waitForBridge(driver);
    await driver.deleteSession();
    for (const ext of ['', '-wal', '-shm']) fs.rmSync(path.join(dataHome, 'morva', `morva.db${ext}`), { force: true });
    const made = execFileSync(path.join(buildDir, 'bench', 'bench_dataset'), [dataHome, set], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    console.log(made.trim().split('\n')[0]);
    // The set is dated by the reference clock; the program runs on the real
    // one. Yesterday is brought up to date first, untimed, so the first start
    // below is a user's first of the day, not the catch-up of months (the
    // card housekeeping adds one occurrence of a recurring purchase per run).
    const yesterday = new Date(Date.now() - 24 * 3600 * 1000).toISOString();
    execFileSync(path.join(buildDir, 'morva-exec'), ['--data-dir', dataHome, '--now', yesterday], {
      input: '{"cmd":"get_cards"}\n'.repeat(24) + '{"cmd":"run_notification_scan"}\n',
      env: { ...process.env, TZ: 'America/Sao_Paulo' },
      stdio: ['pipe', 'ignore', 'ignore'],
    });

    // First start on the set: the profile, the sign-in, then "Li e Aceito".
    await driver.newSession(launcher, ['--automation']);
    await waitForBridge(driver);
    const made_user = await bridgeCall(driver, 'create_usuario', {
      input: { nome: 'Ana', nascimento: '1990-05-01', celular: '(11) 99999-0000', email: 'ana@example.com', foto: null },
    });
    check(made_user.ok, `create_usuario: ${JSON.stringify(made_user)}`);
    await localSignInAnswer(driver, 'continue');
    const section = () => driver.execute(STATE_JS).then((s) => s.section);
    for (let i = 0; (await section()) !== 'Autenticação'; i++) {
      if (i > 400) throw new Error('no sign-in screen');
      await sleep(50);
    }
    await clickButton(driver, 'Entrar com Google');
    for (let i = 0; ; i++) {
      const ready = await driver.execute(
        `const b = [...document.querySelectorAll('button')].find((e) => e.textContent === 'Li e Aceito');
         return !!b && !b.disabled;`,
      );
      if (ready) break;
      if (i > 400) throw new Error('no terms step');
      await sleep(50);
    }
    const accepted = Date.now();
    await settlingClick(driver, () => clickButton(driver, 'Li e Aceito'), 'the main view', async () =>
      (await section()) !== 'Termos de Uso',
    );
    const afterTerms = await watchDashboard(driver, accepted);

    // Restarts: from the request that starts the process to the dashboard drawn.
    const starts = [];
    for (let r = 0; r < runs; r++) {
      await driver.deleteSession();
      await sleep(500);
      const t0 = Date.now();
      await driver.newSession(launcher, ['--automation']);
      starts.push(await watchDashboard(driver, t0));
    }

    console.log(`${set}: "Li e Aceito" -> dashboard ${afterTerms.drawn} ms; process start -> dashboard:`);
    const drawn = line('process start -> dashboard drawn', starts.map((s) => s.drawn), set === 'heavy' ? '<= 1000 ms' : '<= 1500 ms');
    line('process start -> page answering', starts.map((s) => s.page));
    line('process start -> splash shown', starts.map((s) => s.splash));
    const splash = line('process start -> splash gone', starts.map((s) => s.splashGone));
    line('splash gone -> dashboard drawn', starts.map((s) => (s.splashGone === null ? null : s.drawn - s.splashGone)));
    summary.push({ set, terms: afterTerms.drawn, drawn, splash });
  });
}

console.log('\nFirst screen (ms; medians of the restarts)');
for (const s of summary)
  console.log(
    `  ${s.set.padEnd(8)} "Li e Aceito" -> dashboard ${String(s.terms).padStart(6)}   start -> dashboard ${String(s.drawn?.median).padStart(6)}   start -> splash gone ${String(s.splash?.median).padStart(6)}`,
  );
