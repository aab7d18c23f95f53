// End-to-end harness: Xvfb, WebKitWebDriver starting the real morva with
// --automation, a fresh XDG_DATA_HOME per test and a small WebDriver client
// over plain fetch.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export async function waitFor(what, fn, timeoutMs = 20000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(stepMs);
  }
}

// The first line a child prints on `stream`; its ending or 10 s of silence
// is an error.
export function firstLine(proc, stream, what) {
  let timer;
  return new Promise((resolve, reject) => {
    let text = '';
    stream.on('data', (d) => {
      text += d.toString();
      if (text.includes('\n')) resolve(text.split('\n')[0].trim());
    });
    proc.on('exit', (code) => reject(new Error(`${what} ended with ${code}`)));
    timer = setTimeout(() => reject(new Error(`${what} did not start`)), 10000);
  }).finally(() => clearTimeout(timer));
}

// Starts Xvfb on a display it picks itself, with a screen of `size` pixels.
async function startXvfb(size = '1600x1000') {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = ':' + (await firstLine(proc, proc.stdio[3], 'Xvfb'));
  return { proc, display };
}

class WebDriver {
  constructor(base) {
    this.base = base;
    this.session = null;
  }
  async request(method, url, body) {
    const res = await fetch(this.base + url, {
      method,
      headers: { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) {
      const v = json.value || {};
      throw new Error(`WebDriver ${method} ${url}: ${v.error} ${v.message}`);
    }
    return json.value;
  }
  s(url) {
    return `/session/${this.session}${url}`;
  }
  async newSession(binary, args) {
    const v = await this.request('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
      },
    });
    this.session = v.sessionId;
    return v;
  }
  url() {
    return this.request('GET', this.s('/url'));
  }
  navigate(url) {
    return this.request('POST', this.s('/url'), { url });
  }
  execute(script, args = []) {
    return this.request('POST', this.s('/execute/sync'), { script, args });
  }
  executeAsync(script, args = []) {
    return this.request('POST', this.s('/execute/async'), { script, args });
  }
  async text(css) {
    const el = await this.request('POST', this.s('/element'), { using: 'css selector', value: css });
    const id = Object.values(el)[0];
    return this.request('GET', this.s(`/element/${id}/text`));
  }
  async deleteSession() {
    if (!this.session) return;
    try {
      await this.request('DELETE', this.s(''));
    } catch (_) {
      // the program may already have ended
    }
    this.session = null;
  }
}

// The page's handle on the bridge, as the interface finds it.
export const HANDLER_JS =
  'window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.morva';

// Calls the bridge from the page: resolves to {ok: true, value} or {ok: false, error}.
export function bridgeCall(driver, cmd, args = {}) {
  return driver.executeAsync(
    `const [cmd, args, done] = arguments;
     const h = ${HANDLER_JS};
     if (!h) return done({ ok: false, error: 'no bridge' });
     h.postMessage({ cmd, args }).then(
       (r) => done('error' in r ? { ok: false, error: r.error } : { ok: true, value: r.ok }),
       (e) => done({ ok: false, error: 'rejected: ' + String(e) }));`,
    [cmd, args],
  );
}

export function waitForBridge(driver) {
  return waitFor('the bridge', async () => driver.execute(`return !!(${HANDLER_JS})`));
}

// The system's default handler for web, mail and phone links, inside the
// test's own XDG folders: it records what it was asked to open.
function installOpener(dataHome, configHome) {
  const apps = path.join(dataHome, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.mkdirSync(configHome, { recursive: true });
  const schemes = ['http', 'https', 'mailto', 'tel'].map((s) => `x-scheme-handler/${s}`);
  fs.writeFileSync(
    path.join(apps, 'morva-test-opener.desktop'),
    ['[Desktop Entry]', 'Type=Application', 'Name=Morva test opener', `Exec=${path.join(here, 'record-url.sh')} %u`,
      'NoDisplay=true', `MimeType=${schemes.join(';')};`, ''].join('\n'),
  );
  fs.writeFileSync(
    path.join(configHome, 'mimeapps.list'),
    ['[Default Applications]', ...schemes.map((s) => `${s}=morva-test-opener.desktop`), ''].join('\n'),
  );
}

// Runs `body(ctx)` against a freshly started program, then tears everything
// down. `options.screen` is the test screen's size ("1440x900").
export async function withApp(name, body, options = {}) {
  const bin = process.env.MORVA_BIN;
  if (!bin) throw new Error('MORVA_BIN is not set');
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `morva-e2e-${name}-`));
  const dataHome = path.join(tmp, 'data');
  const statusFile = path.join(tmp, 'exit-status');
  fs.mkdirSync(dataHome);
  const openedFile = path.join(tmp, 'opened');
  // Where the test build's shell writes what the page prints.
  const printedPdf = path.join(tmp, 'impresso.pdf');
  installOpener(dataHome, path.join(tmp, 'config'));
  const xvfb = await startXvfb(options.screen);
  const port = await freePort();
  const env = {
    ...process.env,
    DISPLAY: xvfb.display,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: path.join(tmp, 'config'),
    XDG_CACHE_HOME: path.join(tmp, 'cache'),
    TZ: 'America/Sao_Paulo',
    MORVA_BIN: bin,
    MORVA_EXIT_STATUS_FILE: statusFile,
    MORVA_OPENED_FILE: openedFile,
    MORVA_PRINT_PDF: printedPdf,
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    LIBGL_ALWAYS_SOFTWARE: '1',
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  const driverLog = [];
  const driverProc = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  driverProc.stdout.on('data', (d) => driverLog.push(d.toString()));
  driverProc.stderr.on('data', (d) => driverLog.push(d.toString()));
  const driver = new WebDriver(`http://127.0.0.1:${port}`);
  let failed = false;
  try {
    await waitFor('WebKitWebDriver', async () => (await fetch(`${driver.base}/status`)).ok, 15000);
    await driver.newSession(path.join(here, 'launch-morva.sh'), ['--automation']);
    const exitStatus = () => (fs.existsSync(statusFile) ? fs.readFileSync(statusFile, 'utf8').trim() : null);
    const opened = () =>
      fs.existsSync(openedFile) ? fs.readFileSync(openedFile, 'utf8').split('\n').filter(Boolean) : [];
    await body({ driver, dataHome, exitStatus, opened, printedPdf, display: xvfb.display });
  } catch (e) {
    failed = true;
    console.error(driverLog.join(''));
    throw e;
  } finally {
    await driver.deleteSession();
    driverProc.kill();
    xvfb.proc.kill();
    // The web view's helper processes may still be writing their caches for a
    // moment; a folder left behind in the temporary directory fails no test.
    if (!failed) {
      try {
        fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (e) {
        console.error(`left ${tmp}: ${e.message}`);
      }
    }
  }
}

export function check(cond, message) {
  if (!cond) throw new Error(message);
}
