// Checks shared by the planning and report screen tests: screenshots on
// request, window sizes, and the layout rules every screen keeps.
import { execSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { bridgeCall, check, sleep, waitFor } from './harness.mjs';

let xwd;
const hasXwd = () => {
  if (xwd === undefined) {
    try {
      execSync('command -v xwd && convert -version | grep -q ImageMagick', { stdio: 'ignore', shell: '/bin/sh' });
      xwd = true;
    } catch {
      xwd = false;
    }
  }
  return xwd;
};

// A PNG of the window into $MORVA_SHOTS, when set, for a person to look
// at: the test's screen (xwd) cut to the window (ImageMagick's convert).
export async function shot(driver, display, name) {
  const dir = process.env.MORVA_SHOTS;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  await sleep(300);
  const file = path.join(dir, `${name}.png`);
  const grab = process.env.MORVA_SCREEN_GRAB;
  if (grab && fs.existsSync(grab)) {
    const [x, y, w, h] = await driver.execute('return [window.screenX, window.screenY, window.outerWidth, window.outerHeight]');
    execSync(`${grab} ${file} ${x} ${y} ${w} ${h}`, { env: { ...process.env, DISPLAY: display } });
    return;
  }
  if (!hasXwd()) {
    // Without xwd and ImageMagick, the page as WebDriver draws it (the
    // frameless window is all page).
    fs.writeFileSync(file, Buffer.from(await driver.request('GET', driver.s('/screenshot')), 'base64'));
    return;
  }
  const [x, y, w, h] = await driver.execute('return [window.screenX, window.screenY, window.outerWidth, window.outerHeight]');
  execSync(`xwd -root -silent -display ${display} | convert xwd:- -crop ${w}x${h}+${x}+${y} +repage png:${file}`);
}

export async function windowSize(driver, width, height) {
  await bridgeCall(driver, 'plugin:window|set_size', { label: 'main', value: { Logical: { width, height } } });
  await waitFor(`a ${width}x${height} window`, async () => Math.abs((await driver.execute('return window.innerWidth')) - width) <= 10, 10000);
  // Centred, so the whole window lies on the test's screen for a shot.
  await bridgeCall(driver, 'plugin:window|center', { label: 'main' });
  await sleep(300);
}

// Figures cut, content wider than its screen, dialog buttons out of reach.
export async function expectTidy(driver, where) {
  const problems = await driver.execute(`
    const problems = [];
    const W = window.innerWidth, H = window.innerHeight;
    const content = document.querySelector('.content');
    if (content && content.scrollWidth > content.clientWidth + 1)
      problems.push('the screen is wider than its room (' + content.scrollWidth + ' > ' + content.clientWidth + ')');
    for (const el of document.querySelectorAll('.tile-value, .kpi-value, .report-figure strong, .budget-figures strong, .num')) {
      if (el.scrollWidth > el.clientWidth + 1) problems.push('figure ' + el.textContent + ' is cut');
      const r = el.getBoundingClientRect();
      const card = el.closest('.kpi-card, .tile, .report-figure, .dash-panel, .panel-block');
      if (card) {
        const c = card.getBoundingClientRect();
        if (r.width && (r.right > c.right + 0.5 || r.left < c.left - 0.5)) problems.push('figure ' + el.textContent + ' pokes out of its card');
      }
    }
    const dialog = document.querySelector('[role="dialog"]');
    if (dialog) {
      for (const b of dialog.querySelectorAll('.modal-actions button')) {
        const r = b.getBoundingClientRect();
        if (r.top < 0 || r.bottom > H + 0.5 || r.left < 0 || r.right > W + 0.5) problems.push('dialog button ' + b.textContent + ' is out of reach');
      }
    }
    return problems;`);
  check(problems.length === 0, `${where}:\n  ${problems.join('\n  ')}`);
}

// textContent: the words as written, whatever the letter case the styles show.
export const bodyText = (driver) => driver.execute('return document.body.textContent');

export async function waitBody(driver, text, ms = 10000) {
  try {
    await waitFor(`the page to show ${JSON.stringify(text)}`, async () => (await bodyText(driver)).includes(text), ms);
  } catch (e) {
    throw new Error(`${e.message}; page:\n${await bodyText(driver)}`);
  }
}
