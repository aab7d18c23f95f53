// The dashboard and the reports in the real program. Reports first on an
// empty ledger (every section's empty text, "Taxa de sobra" 0%), then with
// movement (the figures, the reading, each model's sections). The dashboard
// shows the backend's figures for this month and for the previous month
// picked with the arrows; a key figure dragged onto another, a resized
// figure and a resized panel keep their place after a restart, and a
// corrupt stored layout falls back to the defaults.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bridgeCall, check, sleep, waitFor, waitForBridge, withApp } from './harness.mjs';
import { brl, byCss, click, exists, openScreen, pageToday, signedInApp, textOf, waitText } from './ui_actions.mjs';
import { bodyText, expectTidy, shot, waitBody, windowSize } from './page_checks.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

async function call(driver, cmd, args) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd} ${JSON.stringify(r)}`);
  return r.value;
}

// Press on one element, move by (dx, dy) or onto another element, release.
async function drag(driver, fromCss, to) {
  const from = await byCss(driver, fromCss);
  const moveTo =
    typeof to === 'string'
      ? { type: 'pointerMove', origin: { [ELEMENT]: await byCss(driver, to) }, x: 0, y: 0, duration: 150 }
      : { type: 'pointerMove', origin: 'pointer', x: to[0], y: to[1], duration: 150 };
  await driver.request('POST', driver.s('/actions'), {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: { [ELEMENT]: from }, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pause', duration: 50 },
          moveTo,
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  await driver.request('DELETE', driver.s('/actions'));
}

const kpiOrder = (driver) => driver.execute('return [...document.querySelectorAll(".kpi-card")].map((c) => c.dataset.kpi)');
const kpiNumber = (driver, id) => textOf(driver, `[data-kpi="${id}"] .kpi-number`);
const sections = (driver) => driver.execute('return [...document.querySelectorAll("#morva-report-print [data-section]")].map((s) => s.dataset.section)');
const plain = (v) => new Intl.NumberFormat('pt-BR', { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(v).replace('-', '\u2212');

async function openDashboard(driver) {
  await openScreen(driver, 'dashboard', 'Dashboard');
  await waitFor('the key figures', () => exists(driver, '[data-kpi="total_balance"]'));
}

await withApp('dashboard-reports', async ({ driver, display }) => {
  await signedInApp(driver);
  await windowSize(driver, 1440, 900);
  const today = await pageToday(driver);

  // Reports without movement.
  await openScreen(driver, 'reports', 'Relatorios');
  await waitFor('the summary', () => exists(driver, '[data-section="summary"]'));
  check(JSON.stringify(await sections(driver)) === JSON.stringify(['summary', 'flow', 'categories', 'accounts', 'largest']), 'executive sections');
  const empty = await bodyText(driver);
  for (const t of [
    'Morva Financas',
    'Relatorio Executivo',
    'Nao ha movimentacao suficiente no periodo para gerar uma leitura conclusiva.',
    'Nenhuma movimentacao no periodo.',
    'Nenhuma despesa categorizada no periodo.',
    'Nenhuma conta ativa para analisar.',
    'Nenhuma despesa encontrada no periodo.',
  ]) check(empty.includes(t), `no ${JSON.stringify(t)} in\n${empty}`);
  check((await textOf(driver, '[data-figure="Taxa de sobra"] strong')) === '0%', 'Taxa de sobra of an empty period');
  const period = `${today.slice(8, 10)}/${today.slice(5, 7)}/${today.slice(0, 4)}`;
  check(empty.includes(`01/${today.slice(5, 7)}/${today.slice(0, 4)} a ${period}`), 'the period on the cover');

  // Movement: an income and two expenses today.
  const account = await call(driver, 'create_account', { input: { name: 'Itaú', type: 'checking', balance_cents: 0, color: '#a3e635' } });
  const tx = (type, cents, description, category) =>
    call(driver, 'create_transaction', {
      input: { account_id: account.id, transaction_type: type, amount_cents: cents, description, category, date: today, status: 'confirmed' },
    });
  await tx('income', 500000, 'Salário', 'cat-salary');
  await tx('expense', 123456, 'Aluguel', 'cat-housing');
  await tx('expense', 30000, 'Feira', 'cat-food');
  await click(driver, '.report-toolbar .ghost-button');
  await waitText(driver, '[data-testid="report-reading"]', 'Resultado positivo no periodo. A maior pressao de despesa esta em Moradia, com 80% do total.');
  check((await textOf(driver, '[data-figure="Receitas"] strong')) === brl('5.000,00'), 'Receitas');
  check((await textOf(driver, '[data-figure="Despesas"] strong')) === brl('1.534,56'), 'Despesas');
  check((await textOf(driver, '[data-figure="Resultado"] strong')) === brl('3.465,44'), 'Resultado');
  check((await textOf(driver, '[data-figure="Taxa de sobra"] strong')) === '69,3%', `Taxa ${await textOf(driver, '[data-figure="Taxa de sobra"] strong')}`);
  check((await textOf(driver, '[data-figure="Lancamentos"] strong')) === '3', 'Lancamentos');
  const rows = await driver.execute('return [...document.querySelectorAll(".report-table tbody tr")].map((r) => r.innerText.split("\\t").join("|"))');
  check(rows.length === 2 && rows[0] === `${period}|Aluguel|Moradia|Itaú|${brl('1.234,56')}`, `largest ${JSON.stringify(rows)}`);
  check((await driver.execute('return document.querySelectorAll("[data-section=flow] svg path.series").length')) === 3, 'the flow chart');
  await shot(driver, display, 'reports-1440');
  for (const [model, want] of [
    ['cashflow', ['summary', 'flow', 'largest']],
    ['categories', ['summary', 'categories', 'largest']],
    ['accounts', ['summary', 'flow', 'accounts']],
  ]) {
    await click(driver, `[data-model="${model}"]`);
    await waitFor(`the ${model} sections`, async () => JSON.stringify(await sections(driver)) === JSON.stringify(want));
  }
  check((await bodyText(driver)).includes(`Receitas 6m: ${brl('5.000,00')}`), 'account six-month income');
  await expectTidy(driver, 'reports at 1440x900');

  // Dashboard: this month, as the backend answers.
  await openDashboard(driver);
  const month = { dateFrom: `${today.slice(0, 8)}01`, dateTo: today };
  const summary = await call(driver, 'get_dashboard_summary', month);
  for (const id of ['total_balance', 'patrimony', 'month_income', 'month_expense', 'net_month']) {
    await waitText(driver, `[data-kpi="${id}"] .kpi-number`, plain(summary[id]));
  }
  check(summary.net_month === 3465.44, `summary ${JSON.stringify(summary)}`);
  await waitBody(driver, 'Nenhum cartao cadastrado');
  await waitText(driver, '[data-testid="forecast-net"]', `+${brl('3.465,44')}`);
  const page = await bodyText(driver);
  for (const t of ['Fluxo de Caixa', 'Últimos 1 dias · receitas, despesas e saldo acumulado', 'Por Categoria', 'Moradia', 'Receitas previstas', 'Despesas previstas'])
    check(page.includes(t), `no ${JSON.stringify(t)} on the dashboard`);
  await expectTidy(driver, 'the dashboard at 1440x900');
  await shot(driver, display, 'dashboard-1440');

  // The previous month, with the arrow: a range without movement.
  await click(driver, 'button[title="Mês anterior"]');
  const prev = await driver.execute('const d = new Date(); const a = new Date(d.getFullYear(), d.getMonth() - 1, 1, 12); const b = new Date(d.getFullYear(), d.getMonth(), 0, 12); const f = (x) => String(x.getDate()).padStart(2, "0") + "/" + String(x.getMonth() + 1).padStart(2, "0") + "/" + x.getFullYear(); return f(a) + " - " + f(b);');
  await waitText(driver, '[data-testid="range-button"]', prev);
  await waitBody(driver, 'Nenhuma transação no período');
  await waitBody(driver, 'Nenhuma despesa');
  await waitText(driver, '[data-kpi="month_income"] .kpi-number', '0,00');
  check(!(await exists(driver, '.segmented .chip.active[data-preset]')), 'a preset still marked for a custom range');
  await click(driver, '[data-preset="MONTH"]');
  await waitText(driver, '[data-kpi="month_income"] .kpi-number', '5.000,00');

  // Rearranged, resized, then restarted.
  await drag(driver, '[data-kpi="net_month"] .kpi-grip', '[data-kpi="total_balance"]');
  await waitFor('the new order', async () => (await kpiOrder(driver))[0] === 'net_month');
  await drag(driver, '[data-kpi="patrimony"] .kpi-handle-x', [100, 0]);
  await drag(driver, '[data-kpi="patrimony"] .kpi-handle-y', [0, 40]);
  await drag(driver, '[title="Ajustar colunas"]', [60, 0]);
  const sizes = () => driver.execute(`
    const c = document.querySelector('[data-kpi="patrimony"]').getBoundingClientRect();
    return [Math.round(c.width), Math.round(c.height), document.querySelector('[data-testid="dash-grid"]').style.gridTemplateColumns];`);
  const before = await sizes();
  check(before[0] === 310 && before[1] === 136 && before[2].startsWith('480px'), `sizes after the drags ${before}`);
  const order = await kpiOrder(driver);
  await driver.deleteSession();
  await driver.newSession(path.join(here, 'launch-morva.sh'), ['--automation']);
  await waitForBridge(driver);
  await waitFor('the dashboard again', async () => (await textOf(driver, '[data-testid="titlebar-section"]')) === 'Dashboard');
  await waitFor('the key figures', () => exists(driver, '[data-kpi="total_balance"]'));
  check(JSON.stringify(await kpiOrder(driver)) === JSON.stringify(order), `order after restart ${await kpiOrder(driver)}`);
  const after = await sizes();
  check(JSON.stringify(after) === JSON.stringify(before), `sizes after restart ${after} vs ${before}`);

  // A corrupt stored layout: the defaults.
  await driver.execute(`localStorage.setItem('morva.dashboard.kpi-layout.v6', '{"order": [broken'); localStorage.setItem('morva.dashboard.grid.v1', 'nope'); window.__beforeReload = true; location.reload();`);
  // The old page can still answer right after reload(): wait for the new one.
  await waitFor('the reloaded page', async () => (await driver.execute('return window.__beforeReload === undefined')) === true);
  await waitFor('the key figures', () => exists(driver, '[data-kpi="total_balance"]'));
  check(
    JSON.stringify(await kpiOrder(driver)) === JSON.stringify(['total_balance', 'patrimony', 'month_income', 'month_expense', 'net_month']),
    `order from a corrupt record ${await kpiOrder(driver)}`,
  );
  check((await sizes())[0] === 210, 'default width');

  // Hide and show a figure.
  await click(driver, '[data-kpi="patrimony"] button[title="Acoes do KPI"]');
  await click(driver, '[data-kpi="patrimony"] .menu button');
  await waitFor('the hidden list', () => exists(driver, 'button[title="Mostrar KPI"]'));
  check(!(await exists(driver, '[data-kpi="patrimony"]')), 'the figure is still shown');
  await click(driver, 'button[title="Mostrar KPI"]');
  await waitFor('the figure back', () => exists(driver, '[data-kpi="patrimony"]'));

  // The minimum window size.
  await windowSize(driver, 720, 520);
  await expectTidy(driver, 'the dashboard at the minimum size');
  await shot(driver, display, 'dashboard-min');
  await openScreen(driver, 'reports', 'Relatorios');
  await waitFor('the summary', () => exists(driver, '[data-section="summary"]'));
  await sleep(200);
  await expectTidy(driver, 'reports at the minimum size');
  await shot(driver, display, 'reports-min');
});
