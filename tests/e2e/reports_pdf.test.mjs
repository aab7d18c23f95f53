// "Salvar PDF" on the reports screen: the page's print function reaches the
// shell, which writes the report as an A4 PDF. Its text (pdftotext) holds the
// cover and the summary figures in pt-BR, and none of the parts the print
// layout hides (toolbar, model list, sidebar, title bar).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { click, openScreen, pageToday, signedInApp, waitText } from './ui_actions.mjs';
import { windowSize } from './page_checks.mjs';

async function call(driver, cmd, args) {
  const r = await bridgeCall(driver, cmd, args);
  check(r.ok, `${cmd} ${JSON.stringify(r)}`);
  return r.value;
}

// pdftotext's reading, spaces of any kind made plain.
const LONG = 'COMPRACARTAODEBITOESTABELECIMENTO'.repeat(7).slice(0, 200);

// Every word's box on the page (pdftotext -bbox): [text, xMax] pairs.
const pdfWords = (file) =>
  [...execFileSync('pdftotext', ['-bbox', file, '-']).toString().matchAll(/<word xMin="[\d.]+" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<\/word>/g)].map(
    (m) => [m[2], Number(m[1])],
  );

const pdfText = (file) => execFileSync('pdftotext', ['-layout', file, '-']).toString().replace(/[\u00a0\u202f]/g, ' ');

await withApp('reports-pdf', async ({ driver, printedPdf }) => {
  await signedInApp(driver);
  await windowSize(driver, 1440, 900);
  const today = await pageToday(driver);
  const account = await call(driver, 'create_account', { input: { name: 'Itaú', type: 'checking', balance_cents: 0, color: '#a3e635' } });
  for (const [type, cents, description, category] of [
    ['income', 500000, 'Salário', 'cat-salary'],
    ['expense', 123456, 'Aluguel', 'cat-housing'],
    ['expense', 30000, 'Feira', 'cat-food'],
    // A bank's run-together text: 200 characters without a space.
    ['expense', 1000, LONG, 'cat-leisure'],
  ])
    await call(driver, 'create_transaction', {
      input: { account_id: account.id, transaction_type: type, amount_cents: cents, description, category, date: today, status: 'confirmed' },
    });

  await openScreen(driver, 'reports', 'Relatorios');
  await waitText(driver, '[data-testid="report-reading"]', 'Resultado positivo no periodo. A maior pressao de despesa esta em Moradia, com 80% do total.');
  // On screen: the long description wraps in its column; the table keeps
  // inside the report, "Valor" in view; the chart's lines are lines, not wedges.
  const layout = await driver.execute(`
    const body = document.querySelector('.report-body').getBoundingClientRect();
    const table = document.querySelector('.report-table');
    const cells = [...table.querySelectorAll('tr')].find((r) => r.textContent.includes(arguments[0])).children;
    return { tableRight: table.getBoundingClientRect().right, bodyRight: body.right,
             valueRight: cells[4].getBoundingClientRect().right, value: cells[4].textContent,
             wide: table.scrollWidth > table.clientWidth + 1,
             fills: [...document.querySelectorAll('.report-chart path.series')].map((p) => getComputedStyle(p).fill) };`, [LONG]);
  check(!layout.wide && layout.tableRight <= layout.bodyRight + 0.5 && layout.valueRight <= layout.bodyRight + 0.5,
    `the long description pushes the table out: ${JSON.stringify(layout)}`);
  check(layout.fills.length === 3 && layout.fills.every((f) => f === 'none'), `chart lines filled: ${layout.fills}`);
  check(!fs.existsSync(printedPdf), 'a PDF before the click');
  const keep = process.env.MORVA_SHOTS;
  await click(driver, '.report-toolbar .primary-button');
  // Written once the print has finished: a whole PDF that pdftotext reads.
  const text = await waitFor(
    'the printed PDF',
    () => {
      if (!fs.existsSync(printedPdf) || fs.statSync(printedPdf).size === 0) return null;
      try {
        return pdfText(printedPdf);
      } catch (_) {
        return null;
      }
    },
    30000,
    250,
  );
  const period = `${today.slice(8, 10)}/${today.slice(5, 7)}/${today.slice(0, 4)}`;
  // Case and spacing aside: the cover's eyebrow and the sidebar's groups are
  // printed upper case and letter-spaced.
  const squeeze = (t) => t.toUpperCase().replace(/\s+/g, '');
  const upper = squeeze(text);
  for (const t of [
    'MORVA FINANCAS',
    'RELATORIO EXECUTIVO',
    `01/${today.slice(5, 7)}/${today.slice(0, 4)} a ${period}`,
    'Gerado em',
    'Indicadores principais',
    'R$ 5.000,00',
    'R$ 1.544,56',
    'R$ 3.455,44',
    '69,1%',
    'Resultado positivo no periodo.',
    'Aluguel',
  ])
    check(upper.includes(squeeze(t)), `no ${JSON.stringify(t)} in the PDF:\n${text}`);
  // The toolbar, another model's description in the model list, the sidebar's groups.
  for (const t of ['Analises financeiras', 'Atualizar', 'Salvar PDF', 'evolucao diaria do periodo', 'Principal', 'Organizacao'])
    check(!upper.includes(squeeze(t)), `${JSON.stringify(t)} printed:\n${text}`);

  if (keep) fs.copyFileSync(printedPdf, `${keep}/reports.pdf`);
  // Nothing printed past the page's right edge; the long row's category,
  // account and amount are on the page.
  const words = pdfWords(printedPdf);
  const past = words.filter(([, right]) => right > 595);
  check(past.length === 0, `printed past the page: ${JSON.stringify(past.slice(0, 5))}`);
  for (const w of ['Lazer', 'Itaú', '10,00']) check(words.some(([t]) => t.includes(w)), `no ${w} in the PDF's words`);
  const info = execFileSync('pdfinfo', [printedPdf]).toString();
  check(/Page size:\s+595(\.\d+)? x 841(\.\d+)? pts \(A4\)/.test(info) || /Page size:\s+595(\.\d+)? x 842/.test(info), `not A4:\n${info}`);
});
