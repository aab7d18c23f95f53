// A month of 100,000 transactions in the real window: the page holds only
// the rows on screen, scrolling answers within a frame or two, and the rows
// shown at the middle and at the end of the scroll are the right ones.
import { bridgeCall, check, waitFor, withApp } from './harness.mjs';
import { expectTidy, shot, windowSize } from './page_checks.mjs';
import { openScreen, pageToday, signedInApp, textOf } from './ui_actions.mjs';

const COUNT = 100_000;

// What the page shows: drawn rows, the descriptions of those in view, and
// whether every line of the view is covered by a row or a day heading.
const SEEN = `
  const content = document.querySelector('.content');
  const box = content.getBoundingClientRect();
  const rows = [...document.querySelectorAll('.tx-row[data-row-id]')];
  const inView = rows.filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; });
  const list = document.querySelector('[data-testid="tx-list"] .windowed-list').getBoundingClientRect();
  let holes = 0;
  for (let y = Math.max(box.top, list.top) + 2; y < Math.min(box.bottom, list.bottom) - 2; y += 20) {
    const el = document.elementFromPoint(box.left + box.width / 2, y);
    if (!el || !el.closest('.tx-row, .day-head, .windowed-item')) holes++;
  }
  return { drawn: rows.length, inView: inView.map((r) => r.dataset.description), holes,
           top: content.scrollTop, max: content.scrollHeight - content.clientHeight };`;

// Scrolls the screen to `y` and waits two frames: the time the page took to
// draw the new rows.
const scrollTo = (driver, y) =>
  driver.executeAsync(
    `const [y, done] = arguments;
     const content = document.querySelector('.content');
     const t0 = performance.now();
     content.scrollTop = y;
     requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));`,
    [y],
  );

const seen = (driver) => driver.execute(SEEN);

await withApp('long-lists', async ({ driver, display }) => {
  await signedInApp(driver);
  let r = await bridgeCall(driver, 'create_account', {
    input: { name: 'Conta Movimento', type: 'checking', balance_cents: 0, color: '#a3e635' },
  });
  check(r.ok, `create_account ${JSON.stringify(r)}`);
  const account = r.value.id;

  // 100,000 expenses over the first 28 days of this month; "Compra 000000"
  // is the oldest, "Compra 099999" the newest.
  const month = (await pageToday(driver)).slice(0, 7);
  const perDay = Math.ceil(COUNT / 28);
  const rows = Array.from({ length: COUNT }, (_, i) => ({
    account_id: account,
    type: 'expense',
    amount: 1 + (i % 997) / 100,
    date: `${month}-${String(1 + Math.floor(i / perDay)).padStart(2, '0')}`,
    description: `Compra ${String(i).padStart(6, '0')}`,
    fitid: `F${i}`,
    status: 'confirmed',
  }));
  r = await bridgeCall(driver, 'import_ofx_transactions', { transactions: rows });
  check(r.ok && r.value.inserted === COUNT, `import ${JSON.stringify(r).slice(0, 300)}`);

  await windowSize(driver, 1440, 900);
  await openScreen(driver, 'transactions', 'Transações');
  await waitFor('the whole month', async () => (await textOf(driver, '[data-testid="tx-count"]')) === `${COUNT} de ${COUNT} movimentações`, 60000);

  let s = await seen(driver);
  check(s.drawn < 120, `the page holds ${s.drawn} rows`);
  check(s.inView[0] === 'Compra 099999', `the newest first: ${s.inView[0]}`);
  check(s.holes === 0, `${s.holes} blank lines in view at the top`);

  // A wheel's worth at a time: every step drawn within a few frames.
  const steps = [];
  for (let i = 1; i <= 40; i++) steps.push(await scrollTo(driver, i * 120));
  steps.sort((a, b) => a - b);
  const median = steps[steps.length >> 1];
  check(median < 100, `scrolling takes ${median.toFixed(0)} ms a step (median); steps ${steps.map((t) => t.toFixed(0)).join(' ')}`);
  s = await seen(driver);
  check(s.drawn < 120 && s.holes === 0, `after scrolling: ${s.drawn} rows drawn, ${s.holes} blank lines`);

  // The middle: rows are ordered newest first, so about half way down the
  // descriptions are near 050000.
  s = await seen(driver);
  const took = await scrollTo(driver, s.max / 2);
  s = await seen(driver);
  const middle = Number(s.inView[0].slice(7));
  check(Math.abs(middle - COUNT / 2) < 2000, `half way down shows ${s.inView[0]}`);
  check(s.drawn < 120 && s.holes === 0, `in the middle: ${s.drawn} rows drawn, ${s.holes} blank lines (${took.toFixed(0)} ms)`);
  await shot(driver, display, 'long-list-middle-1440');

  // The end: the oldest row is the last, right above the list's foot.
  await scrollTo(driver, s.max + 1000);
  await waitFor('the oldest row', async () => (await seen(driver)).inView.includes('Compra 000000'), 5000);
  s = await seen(driver);
  check(s.inView[s.inView.length - 1] === 'Compra 000000', `the last row: ${s.inView[s.inView.length - 1]}`);
  check(s.holes === 0, `${s.holes} blank lines at the end`);

  // The small window: rows take two lines; the list still covers its view.
  await windowSize(driver, 720, 520);
  await scrollTo(driver, 0);
  await scrollTo(driver, 30000);
  await waitFor('the rows to settle', async () => (await seen(driver)).holes === 0, 5000);
  s = await seen(driver);
  check(s.drawn < 120, `at 720x520 the page holds ${s.drawn} rows`);
  await expectTidy(driver, 'the long list at 720x520');
  await shot(driver, display, 'long-list-720');
});
