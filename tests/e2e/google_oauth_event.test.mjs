// The sign-in listener's redirect event, which carries the authorization
// code, reaches the main window's page and no other window, not even the
// sign-in window the interface opens.
import http from 'node:http';
import { bridgeCall, check, sleep, waitFor, waitForBridge, withApp } from './harness.mjs';

// Stands in for Google's page in the sign-in window: it reports its loading
// and any sign-in event it receives back to this server.
async function signInPage() {
  const hits = [];
  const srv = http.createServer((req, res) => {
    if (req.url !== '/') {
      hits.push(decodeURIComponent(req.url));
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!doctype html><title>Google</title><script>
      window.addEventListener('morva://google-oauth', (e) => fetch('/event?' + encodeURIComponent(JSON.stringify(e.detail))));
      fetch('/loaded');
    </script>`);
  });
  await new Promise((r) => srv.listen(0, '127.0.0.1', r));
  return { srv, hits, url: `http://127.0.0.1:${srv.address().port}/` };
}

await withApp('google_oauth_event', async ({ driver }) => {
  await waitFor('the interface page', async () => (await driver.url()).startsWith('morva://localhost/'));
  await waitForBridge(driver);
  const page = await signInPage();
  try {
    let r = await bridgeCall(driver, 'plugin:window|create', {
      options: { label: 'google-oauth', url: page.url, title: 'Entrar com Google', width: 520, height: 680 },
    });
    check(r.ok, `create the sign-in window: ${JSON.stringify(r)}`);
    await waitFor('the sign-in window page', async () => page.hits.includes('/loaded'));

    r = await bridgeCall(driver, 'start_google_oauth_server', { responseHtml: '<p>Login concluido</p>', ports: [0] });
    check(r.ok && Number.isInteger(r.value) && r.value > 0, `start: ${JSON.stringify(r)}`);
    const port = r.value;
    await driver.execute(
      `window.__oauthEvents = [];
       window.addEventListener('morva://google-oauth', (e) => window.__oauthEvents.push(e.detail));
       return true;`,
    );

    // The browser's redirect, as Google sends it.
    const res = await fetch(`http://127.0.0.1:${port}/?state=s1&code=4%2F0Ab`);
    check(res.status === 200 && (await res.text()) === '<p>Login concluido</p>', 'the response page');

    const got = await waitFor('the event in the main window', async () => {
      const v = await driver.execute('return window.__oauthEvents');
      return v.length ? v : null;
    });
    check(
      got.length === 1 && got[0] === `http://localhost:${port}/?state=s1&code=4%2F0Ab`,
      `main window got ${JSON.stringify(got)}`,
    );
    await sleep(1500);
    const leaked = page.hits.filter((h) => h.startsWith('/event'));
    check(leaked.length === 0, `the sign-in window got ${JSON.stringify(leaked)}`);
    check((await driver.execute('return window.__oauthEvents.length')) === 1, 'one event only');

    // The listener has stopped: cancelling its port now fails.
    r = await bridgeCall(driver, 'cancel_google_oauth_server', { port });
    check(!r.ok && typeof r.error === 'string', `cancel after the redirect: ${JSON.stringify(r)}`);
  } finally {
    page.srv.close();
  }
});
console.log('e2e google oauth event: ok');
