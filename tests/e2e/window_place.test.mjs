// The application window on a 1440x900 screen: it opens inside the screen
// (not pushed past its right edge by the sign-in window's place), and comes
// back after a restart at the size the user left it, centred, inside the
// screen; a size larger than the screen comes back fitted to it.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bridgeCall, check, sleep, waitFor, withApp } from './harness.mjs';
import { shot } from './page_checks.mjs';
import { signedInApp, textOf } from './ui_actions.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SCREEN = { width: 1440, height: 900 };

const geometry = (driver) =>
  driver.execute('return { x: window.screenX, y: window.screenY, width: window.outerWidth, height: window.outerHeight }');

async function settledGeometry(driver, what, ok) {
  let g;
  try {
    await waitFor(what, async () => ok((g = await geometry(driver))), 10000);
  } catch (e) {
    throw new Error(`${e.message}: ${JSON.stringify(g)}`);
  }
  return g;
}

const inside = (g) => g.x >= 0 && g.y >= 0 && g.x + g.width <= SCREEN.width && g.y + g.height <= SCREEN.height;
const centred = (g) =>
  Math.abs(g.x - (SCREEN.width - g.width) / 2) <= 1 && Math.abs(g.y - (SCREEN.height - g.height) / 2) <= 1;

async function restart(driver) {
  await driver.deleteSession();
  await driver.newSession(path.join(here, 'launch-morva.sh'), ['--automation']);
  await waitFor('the dashboard again', async () => (await textOf(driver, '[data-testid="titlebar-section"]')) === 'Dashboard', 20000);
}

// As the user leaves it: the window given a size, then left still.
async function resize(driver, width, height) {
  await bridgeCall(driver, 'plugin:window|set_size', { value: { Logical: { width, height } } });
  await settledGeometry(driver, `a ${width}x${height} window`, (g) => g.width === width && g.height === height);
  await sleep(800);
}

await withApp(
  'window-place',
  async ({ driver, display }) => {
    await signedInApp(driver);
    let g = await settledGeometry(driver, 'the application window, inside the screen and centred', (g) =>
      g.width === 1280 && g.height === 800 && inside(g) && centred(g),
    );
    await shot(driver, display, 'window-first-start');

    await resize(driver, 1000, 640);
    await restart(driver);
    g = await settledGeometry(driver, 'the window as it was left', (g) => g.width === 1000 && g.height === 640 && centred(g));
    check(inside(g), `outside the screen: ${JSON.stringify(g)}`);

    // Larger than this screen (left so on a larger one): fitted, inside it.
    await driver.execute(`localStorage.setItem('morva.windowSize', JSON.stringify({ width: 1900, height: 1150, maximized: false }))`);
    await restart(driver);
    g = await settledGeometry(driver, 'the window fitted to the screen', (g) => g.width === 1408 && g.height === 868 && inside(g));
    await shot(driver, display, 'window-fitted');
  },
  { screen: `${SCREEN.width}x${SCREEN.height}` },
);
