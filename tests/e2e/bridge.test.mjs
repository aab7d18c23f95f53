// The real program on an empty data folder: the database is created, the page
// comes from the custom scheme and talks to the dispatcher and the shell
// services through the bridge, events from worker threads reach it, a remote
// page gets no bridge, and closing the main window ends the process with 0.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { HANDLER_JS, bridgeCall, check, sleep, waitFor, waitForBridge, withApp } from './harness.mjs';

async function remoteServer() {
  const srv = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>remote</title><p id="remote">remote page</p>');
  });
  await new Promise((r) => srv.listen(0, '127.0.0.1', r));
  return srv;
}

await withApp('bridge', async ({ driver, dataHome, exitStatus }) => {
  // The page of the main window comes from the custom scheme.
  const url = await waitFor('the interface page', async () => {
    const u = await driver.url();
    return u.startsWith('morva://localhost/') ? u : null;
  });
  check(url === 'morva://localhost/index.html', `unexpected page ${url}`);
  check(fs.existsSync(path.join(dataHome, 'morva', 'morva.db')), 'morva.db was not created');

  // The fixture page asks for the user profile on load and shows the answer.
  const isFixture = await driver.execute('return !!document.getElementById("morva-fixture")');
  if (isFixture) {
    const shown = await waitFor('the answer on the page', async () => {
      const t = await driver.text('#answer');
      return t ? t : null;
    });
    check(shown === 'ok null', `page shows ${shown}`);
  }

  // Program commands go through the dispatcher.
  let r = await bridgeCall(driver, 'get_usuario');
  check(r.ok && r.value === null, `get_usuario: ${JSON.stringify(r)}`);
  r = await bridgeCall(driver, 'create_usuario', {
    input: { nome: 'Ana', nascimento: '1990-05-01', celular: '(11) 99999-0000', email: 'ana@example.com', foto: null },
  });
  check(r.ok, `create_usuario: ${JSON.stringify(r)}`);
  r = await bridgeCall(driver, 'get_usuario');
  check(r.ok && r.value && r.value.nome === 'Ana', `get_usuario after create: ${JSON.stringify(r)}`);
  r = await bridgeCall(driver, 'no_such_command');
  check(!r.ok && r.error === 'Command no_such_command not found', `unknown command: ${JSON.stringify(r)}`);

  // Shell services: a command the grant table leaves out is refused; granted ones run.
  r = await bridgeCall(driver, 'plugin:window|maximize');
  check(!r.ok && r.error === 'Command plugin:window|maximize not allowed by ACL', `maximize: ${JSON.stringify(r)}`);
  r = await bridgeCall(driver, 'plugin:dialog|save');
  check(!r.ok && r.error === 'Command plugin:dialog|save not allowed by ACL', `dialog save: ${JSON.stringify(r)}`);
  r = await bridgeCall(driver, 'plugin:window|is_maximized');
  check(r.ok && r.value === false, `is_maximized: ${JSON.stringify(r)}`);
  r = await bridgeCall(driver, 'plugin:window|set_size', { value: { Logical: { width: 900, height: 700 } } });
  check(r.ok, `set_size: ${JSON.stringify(r)}`);
  await waitFor('the new window size', async () => {
    const s = await bridgeCall(driver, 'plugin:window|inner_size');
    return s.ok && s.value.width === 900 && s.value.height === 700;
  });
  // The page's own notification interface is granted to the interface.
  const permission = await driver.execute('return window.Notification ? Notification.permission : "none"');
  check(permission === 'granted', `notification permission ${permission}`);
  // Arguments of the wrong kind are refused with a text; the program goes on.
  for (const [cmd, args] of [
    ['plugin:notification|notify', { options: { title: 5, body: 'x' } }],
    ['plugin:dialog|open', { options: { directory: 'sim' } }],
    ['plugin:dialog|open', { options: { filters: [{ name: 7, extensions: ['ofx'] }] } }],
  ]) {
    r = await bridgeCall(driver, cmd, args);
    check(!r.ok && typeof r.error === 'string' && r.error.length > 0, `${cmd} ${JSON.stringify(args)}: ${JSON.stringify(r)}`);
  }
  r = await bridgeCall(driver, 'get_usuario');
  check(r.ok, `after bad service arguments: ${JSON.stringify(r)}`);
  r = await bridgeCall(driver, 'plugin:window|current_monitor');
  check(r.ok && r.value && r.value.workArea && r.value.scaleFactor === 1, `current_monitor: ${JSON.stringify(r)}`);

  // An event raised on a worker thread reaches the page.
  const got = await driver.executeAsync(
    `const done = arguments[0];
     window.addEventListener('morva://automation-test', (e) => done(e.detail));
     (${HANDLER_JS}).postMessage({ cmd: 'automation_emit',
       args: { event: 'morva://automation-test', payload: { n: 7, text: 'olá' } } });`,
  );
  check(got && got.n === 7 && got.text === 'olá', `event payload ${JSON.stringify(got)}`);

  // A frame inside the interface's own page gets no bridge of its own: a
  // request raised in it is never answered.
  const framed = await driver.executeAsync(
    `const done = arguments[0];
     const f = document.createElement('iframe');
     f.src = 'morva://localhost/index.html?framed';
     f.onload = () => {
       const w = f.contentWindow, d = f.contentDocument;
       let replied = false;
       d.addEventListener('__morva_bridge_reply', () => { replied = true; });
       d.dispatchEvent(new w.CustomEvent('__morva_bridge_request', {
         detail: JSON.stringify({ id: 1, message: JSON.stringify({ cmd: 'get_usuario', args: {} }) }) }));
       setTimeout(() => { done({ api: typeof w.webkit, replied }); f.remove(); }, 500);
     };
     document.body.appendChild(f);`,
  );
  check(framed.api === 'undefined' && !framed.replied, `a frame sees ${JSON.stringify(framed)}`);

  // A page of another origin gets no bridge at all.
  const srv = await remoteServer();
  try {
    await driver.navigate(`http://127.0.0.1:${srv.address().port}/`);
    await waitFor('the remote page', async () => (await driver.url()).startsWith('http://127.0.0.1'));
    const seen = await driver.executeAsync(
      `const done = arguments[0];
       let replied = false;
       document.addEventListener('__morva_bridge_reply', () => { replied = true; });
       document.dispatchEvent(new CustomEvent('__morva_bridge_request', {
         detail: JSON.stringify({ id: 1, message: JSON.stringify({ cmd: 'get_usuario', args: {} }) }) }));
       setTimeout(() => done({ api: typeof window.webkit, handler: typeof (${HANDLER_JS}), replied,
         notifications: window.Notification ? Notification.permission : 'none' }), 500);`,
    );
    check(seen.api === 'undefined' && seen.handler === 'undefined' && !seen.replied &&
      seen.notifications !== 'granted',
      `remote page sees ${JSON.stringify(seen)}`);
  } finally {
    srv.close();
  }

  // Back on the interface, closing the main window ends the process with 0.
  await driver.navigate('morva://localhost/index.html');
  await waitForBridge(driver);
  driver.executeAsync(
    `const done = arguments[0]; (${HANDLER_JS}).postMessage({ cmd: 'plugin:window|close', args: {} });
     setTimeout(done, 100);`,
  ).catch(() => {});
  const status = await waitFor('the program to end', async () => exitStatus(), 15000);
  check(status === '0', `exit status ${status}`);
  await sleep(100);
});
console.log('e2e bridge: ok');
