import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeBridge } from '../test/fakeBridge';
import type { FakeBridge } from '../test/fakeBridge';
import { OAUTH_EVENT, runGoogleSignIn } from './googleFlow';
import type { GoogleFlowOptions } from './googleFlow';
import { signInErrorText } from './signInError';

const OPTIONS: GoogleFlowOptions = {
  authorizationEndpoint: 'https://accounts.example/auth',
  clientId: '123456789012-abc.apps.example',
  clientSecret: 'SECRET-from-settings',
  ports: [1421],
  exchange: true,
  windowPollMs: 20,
};

type Redirect = (query: URLSearchParams) => string | null;

// The shell with a listener on 1421 and a sign-in window whose page answers
// through `redirect` (null: the page never answers).
function shell(redirect: Redirect, extra: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
  let open = false;
  const bridge: FakeBridge = createFakeBridge({
    start_google_oauth_server: () => 1421,
    cancel_google_oauth_server: () => null,
    'plugin:window|get_all_windows': () => (open ? ['main', 'google-oauth'] : ['main']),
    'plugin:window|destroy': () => {
      open = false;
      return null;
    },
    'plugin:window|create': (args) => {
      open = true;
      const url = new URL(String((args.options as { url: string }).url));
      const answer = redirect(url.searchParams);
      if (answer !== null) {
        setTimeout(() => window.dispatchEvent(new CustomEvent(OAUTH_EVENT, { detail: `http://localhost:1421/?${answer}` })), 5);
      }
      return null;
    },
    exchange_google_oauth_code: () => ({ id_token: 'id-t', access_token: 'acc-t', error: null, error_description: null }),
    ...extra,
  });
  return { bridge, closeWindow: () => (open = false), isOpen: () => open };
}

const echo: Redirect = (q) => `state=${q.get('state')}&code=4%2F0Ab`;

async function failure(bridge: FakeBridge, options = OPTIONS) {
  try {
    await runGoogleSignIn(bridge, options);
  } catch (e) {
    return e as { message: string; code?: string };
  }
  throw new Error('the sign-in did not fail');
}

function released(bridge: FakeBridge) {
  expect(bridge.calls.filter((c) => c.cmd === 'cancel_google_oauth_server').map((c) => c.args)).toEqual([{ port: 1421 }]);
}

afterEach(() => vi.useRealTimers());

describe('Google sign-in flow', () => {
  it('opens the authorization page with state and S256 challenge and exchanges the code with the verifier', async () => {
    const { bridge, isOpen } = shell(echo);
    expect(await runGoogleSignIn(bridge, OPTIONS)).toEqual({ idToken: 'id-t', accessToken: 'acc-t' });

    const start = bridge.calls.find((c) => c.cmd === 'start_google_oauth_server')!;
    expect(start.args.ports).toEqual([1421]);
    expect(String(start.args.responseHtml)).toContain('<title>Login concluido - Morva</title>');

    const create = bridge.calls.find((c) => c.cmd === 'plugin:window|create')!.args.options as Record<string, unknown>;
    expect(create).toMatchObject({ label: 'google-oauth', title: 'Entrar com Google', width: 520, height: 680, minWidth: 420, minHeight: 560 });
    const url = new URL(String(create.url));
    expect(url.origin + url.pathname).toBe('https://accounts.example/auth');
    expect([...url.searchParams.keys()]).toEqual([
      'client_id', 'redirect_uri', 'response_type', 'scope', 'access_type', 'prompt', 'state', 'code_challenge', 'code_challenge_method',
    ]);
    expect(url.searchParams.get('redirect_uri')).toBe('http://localhost:1421/');
    expect(url.searchParams.get('scope')).toBe('openid email profile');
    expect(url.searchParams.get('code_challenge_method')).toBe('S256');
    // The listener is told the attempt's state, so it refuses any other.
    expect(start.args.expectedState).toBe(url.searchParams.get('state'));

    const exchange = bridge.calls.find((c) => c.cmd === 'exchange_google_oauth_code')!.args.input as Record<string, string>;
    expect(exchange).toMatchObject({
      code: '4/0Ab',
      client_id: OPTIONS.clientId,
      client_secret: 'SECRET-from-settings',
      redirect_uri: 'http://localhost:1421/',
    });
    const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(exchange.code_verifier));
    const challenge = btoa(String.fromCharCode(...new Uint8Array(digest))).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
    expect(url.searchParams.get('code_challenge')).toBe(challenge);
    expect(isOpen()).toBe(false);
    released(bridge);
  });

  it.each([
    ['a redirect with another state', (q: URLSearchParams) => `state=${q.get('state')}x&code=c`, 'invalid_oauth_redirect', 'Erro ao entrar com Google. Tente novamente.'],
    ['Google refusing', (q: URLSearchParams) => `state=${q.get('state')}&error=access_denied`, 'access_denied', 'Login cancelado.'],
    ['no code and an empty error', (q: URLSearchParams) => `state=${q.get('state')}&error=`, undefined, 'Erro ao entrar com Google. Tente novamente.'],
  ])('%s fails the attempt and releases the port', async (_, redirect, code, text) => {
    const { bridge, isOpen } = shell(redirect);
    const e = await failure(bridge);
    expect(e.code).toBe(code);
    expect(signInErrorText(e)).toBe(text);
    expect(bridge.count('exchange_google_oauth_code')).toBe(0);
    expect(isOpen()).toBe(false);
    released(bridge);
  });

  it('the user closing the window cancels at once', async () => {
    const s = shell(() => null);
    setTimeout(s.closeWindow, 50);
    const began = Date.now();
    const e = await failure(s.bridge);
    expect([e.message, e.code]).toEqual(['OAuth window closed', 'popup_closed_by_user']);
    expect(Date.now() - began).toBeLessThan(2000);
    released(s.bridge);
  });

  it('a window the shell never reports created fails after 15 seconds', async () => {
    vi.useFakeTimers();
    const { bridge } = shell(() => null, { 'plugin:window|create': () => new Promise(() => undefined) });
    const pending = failure(bridge);
    await vi.waitFor(() => expect(bridge.count('plugin:window|create')).toBe(1));
    await vi.advanceTimersByTimeAsync(15_000);
    const e = await pending;
    expect([e.message, e.code]).toEqual(['Nao foi possivel abrir a janela do Google', 'google_oauth_window_timeout']);
    released(bridge);
  });

  it('five minutes without a redirect end as cancelled', async () => {
    vi.useFakeTimers();
    const { bridge } = shell(() => null);
    const pending = failure(bridge);
    await vi.waitFor(() => expect(bridge.count('plugin:window|create')).toBe(1));
    await vi.advanceTimersByTimeAsync(300_000);
    const e = await pending;
    expect([e.message, signInErrorText(e)]).toEqual(['OAuth timed out', 'Login cancelado.']);
  });

  it('a token reply without id_token fails with its description and error code', async () => {
    const { bridge } = shell(echo, {
      exchange_google_oauth_code: () => ({ error: 'invalid_grant', error_description: 'Bad Request', id_token: null, access_token: null }),
    });
    const e = await failure(bridge);
    expect([e.message, e.code]).toEqual(['Bad Request', 'invalid_grant']);
    expect(signInErrorText(e)).toBe('Codigo do Google expirado ou ja utilizado. Tente entrar novamente.');
  });

  it('a port in use opens no window', async () => {
    const { bridge } = shell(echo, {
      start_google_oauth_server: () => {
        throw 'Address already in use';
      },
    });
    await failure(bridge);
    expect(bridge.count('plugin:window|create')).toBe(0);
    expect(bridge.count('cancel_google_oauth_server')).toBe(0);
  });
});

describe('Google identity of the build settings', () => {
  it('refuses a cloud configuration with placeholders before opening anything', async () => {
    const { createGoogleIdentity } = await import('../services/real/googleIdentity');
    const { readSettings } = await import('../services/settings');
    const env = Object.fromEntries(
      ['API_KEY', 'AUTH_DOMAIN', 'PROJECT_ID', 'STORAGE_BUCKET', 'MESSAGING_SENDER_ID', 'APP_ID'].map((k) => [`VITE_FIREBASE_${k}`, 'x']),
    );
    env.VITE_FIREBASE_API_KEY = 'YOUR_FIREBASE_API_KEY';
    const { bridge } = shell(echo);
    const identity = createGoogleIdentity(readSettings(env), () => bridge);
    const e = (await identity.authorize().catch((x: unknown) => x)) as { message: string; code: string };
    expect([e.message, e.code]).toEqual(['Firebase config contains placeholder values', 'firebase_config_invalid']);
    expect(bridge.calls).toEqual([]);
  });
});
