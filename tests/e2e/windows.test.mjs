// The sign-in window and the opener: "google-oauth" shows a remote page with
// no bridge; addresses reach the system's handler only inside the opener's
// scope, and a link that opens in a new window is handed over exactly once.
import http from 'node:http';
import { bridgeCall, check, sleep, waitForBridge, waitFor, withApp } from './harness.mjs';

function probeServer(reports) {
  const srv = http.createServer((req, res) => {
    if (req.url.startsWith('/report')) {
      reports.push(Object.fromEntries(new URL(req.url, 'http://x').searchParams));
      res.writeHead(204);
      return res.end();
    }
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!doctype html><title>Entrar</title><script>
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.morva;
      fetch('/report?api=' + typeof window.webkit + '&handler=' + typeof h);
    </script>`);
  });
  return new Promise((r) => srv.listen(0, '127.0.0.1', () => r(srv)));
}

await withApp('windows', async ({ driver, opened }) => {
  await waitForBridge(driver);

  // The sign-in window, as the interface asks for it.
  const reports = [];
  const srv = await probeServer(reports);
  try {
    const options = {
      label: 'google-oauth', url: `http://127.0.0.1:${srv.address().port}/auth`, title: 'Entrar com Google',
      width: 520, height: 680, minWidth: 420, minHeight: 560, center: true, decorations: true, focus: true,
      resizable: true,
    };
    let r = await bridgeCall(driver, 'plugin:webview|create_webview_window', { options });
    check(r.ok, `create_webview_window: ${JSON.stringify(r)}`);
    await waitFor('the sign-in page to report', async () => reports.length > 0);
    check(reports[0].api === 'undefined' && reports[0].handler === 'undefined',
      `sign-in window sees ${JSON.stringify(reports[0])}`);
    r = await bridgeCall(driver, 'plugin:window|get_all_windows');
    check(r.ok && JSON.stringify(r.value) === '["main","google-oauth"]', `windows: ${JSON.stringify(r)}`);
    r = await bridgeCall(driver, 'plugin:webview|create_webview_window', { options });
    check(!r.ok && r.error === 'a window with label `google-oauth` already exists', `twice: ${JSON.stringify(r)}`);
    r = await bridgeCall(driver, 'plugin:window|destroy', { label: 'google-oauth' });
    check(r.ok, `destroy: ${JSON.stringify(r)}`);
    r = await bridgeCall(driver, 'plugin:window|get_all_windows');
    check(r.ok && JSON.stringify(r.value) === '["main"]', `windows after destroy: ${JSON.stringify(r)}`);
  } finally {
    srv.close();
  }

  // The opener and the shell's open share the opener's scope.
  const cases = [
    ['plugin:opener|open_url', { url: 'https://example.com/a' }, null],
    ['plugin:shell|open', { path: 'mailto:ana@example.com' }, null],
    ['plugin:opener|open_url', { url: 'file:///etc/passwd' }, 'Not allowed to open url file:///etc/passwd'],
    ['plugin:shell|open', { path: '/usr/bin/xterm' }, 'Not allowed to open url /usr/bin/xterm'],
    ['plugin:opener|open_url', { url: 'https://example.com/b', with: 'firefox' }, 'Not allowed to open url https://example.com/b'],
  ];
  for (const [cmd, args, error] of cases) {
    const r = await bridgeCall(driver, cmd, args);
    check(error ? !r.ok && r.error === error : r.ok, `${cmd} ${JSON.stringify(args)}: ${JSON.stringify(r)}`);
  }
  await waitFor('the allowed addresses to be opened', async () => opened().length === 2);
  check(JSON.stringify(opened().sort()) === '["https://example.com/a","mailto:ana@example.com"]',
    `opened ${JSON.stringify(opened())}`);

  // A link that opens in a new window goes to the system once; the page stays.
  await driver.execute(`const a = document.createElement('a');
    a.id = 'external'; a.href = 'https://example.com/link'; a.target = '_blank'; a.textContent = 'link';
    document.body.prepend(a);`);
  const el = await driver.request('POST', driver.s('/element'), { using: 'css selector', value: '#external' });
  await driver.request('POST', driver.s(`/element/${Object.values(el)[0]}/click`), {});
  await waitFor('the link to be opened', async () => opened().includes('https://example.com/link'));
  await sleep(500);
  check(opened().filter((u) => u === 'https://example.com/link').length === 1, `opened ${JSON.stringify(opened())}`);
  check((await driver.url()).startsWith('morva://localhost/'), 'the page navigated away');
});
console.log('e2e windows: ok');
