import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App } from './App';
import { OAUTH_EVENT } from './auth/googleFlow';
import { forgetLoadedDocument } from './auth/DocumentDialog';
import { SignInError } from './auth/signInError';
import { installServices, selectServices } from './services';
import { readSettings } from './services/settings';
import { createLocalAuth, LOCAL_USER } from './services/local/localAuth';
import { createLocalMail } from './services/local/localMail';
import { createLocalStore } from './services/local/localStore';
import type { CloudAuth, CloudStore, IdentityProvider } from './services/types';
import { createFakeBridge } from './test/fakeBridge';

// The shell of the local sign-in: its page answers with the state it was
// given, or as `answer` says.
function start(
  opts: {
    auth?: CloudAuth;
    store?: CloudStore;
    identity?: IdentityProvider;
    splashMs?: number;
    idleMs?: number;
    answer?: (state: string) => string;
  } = {},
) {
  let open = false;
  const bridge = createFakeBridge({
    get_usuario: () => null,
    fix_invoice_due_dates: () => 0,
    get_transactions_count: () => 0,
    'plugin:window|current_monitor': () => ({ workArea: { size: { width: 1000, height: 600 } }, scaleFactor: 1 }),
    start_google_oauth_server: () => 40123,
    cancel_google_oauth_server: () => null,
    'plugin:window|get_all_windows': () => (open ? ['main', 'google-oauth'] : ['main']),
    'plugin:window|destroy': () => void (open = false),
    'plugin:window|create': (args) => {
      open = true;
      const state = new URL(String((args.options as { url: string }).url)).searchParams.get('state') ?? '';
      const query = opts.answer ? opts.answer(state) : `code=c1&state=${state}`;
      setTimeout(() => window.dispatchEvent(new CustomEvent(OAUTH_EVENT, { detail: `http://localhost:40123/?${query}` })), 5);
      return null;
    },
  });
  const mail = createLocalMail();
  const base = selectServices(readSettings({}), {}, bridge);
  const store = opts.store ?? createLocalStore();
  installServices({ ...base, mail, store, auth: opts.auth ?? base.auth, identity: opts.identity ?? base.identity });
  render(<App splashMs={opts.splashMs ?? 0} idleMs={opts.idleMs} />);
  return { bridge, mail, store };
}

async function acceptedStore(uid = LOCAL_USER.uid) {
  const store = createLocalStore();
  await store.setDocument(`users/${uid}`, { uid, termsAcceptedAt: '2026-01-01T00:00:00Z', displayName: null, syncEnabled: false });
  return store;
}

const sizes = (bridge: ReturnType<typeof createFakeBridge>) =>
  bridge.calls.filter((c) => c.cmd === 'plugin:window|set_size').map((c) => c.args.value);
const section = () => screen.getByTestId('titlebar-section').textContent;

beforeEach(() => {
  forgetLoadedDocument();
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response('**Quendal Soft**\n\n---\n\n**1. Aceitação dos Termos**\n\nTexto.', { status: 200 })),
  );
});
afterEach(() => vi.unstubAllGlobals());

describe('sign-in gate', () => {
  it('a signed-in user with accepted terms goes to the main view in the application size', async () => {
    const { bridge } = start({ auth: createLocalAuth(LOCAL_USER), store: await acceptedStore() });
    expect(await screen.findByRole('heading', { name: 'Ative sua conta' })).toBeTruthy();
    await waitFor(() => expect(sizes(bridge).at(-1)).toEqual({ Logical: { width: 968, height: 568 } }));
    expect(sizes(bridge)[0]).toEqual({ Logical: { width: 960, height: 568 } });
    expect(document.documentElement.getAttribute('data-quendal-theme')).toBe('dark');
  });

  it('the splash holds for its time even when the sign-in state is known', async () => {
    start({ auth: createLocalAuth(LOCAL_USER), store: await acceptedStore(), splashMs: 60 });
    expect(screen.getByTestId('splash')).toBeTruthy();
    expect(await screen.findByRole('heading', { name: 'Ative sua conta' })).toBeTruthy();
    expect(screen.queryByTestId('splash')).toBeNull();
  });

  it('a first sign-in: the sign-in screen, the terms step, then the main view; the activation mail goes once', async () => {
    const { bridge, mail, store } = start();
    expect(await screen.findByRole('heading', { name: 'Acesse sua conta' })).toBeTruthy();
    expect(section()).toBe('Autenticação');
    expect(bridge.count('get_usuario')).toBe(0);

    fireEvent.click(screen.getByRole('button', { name: 'Entrar com Google' }));
    await waitFor(() => expect(section()).toBe('Termos de Uso'));
    const doc = await store.getDocument('users/local');
    expect(doc).toMatchObject({ uid: 'local', firstAccess: true, termsAcceptedAt: null, syncEnabled: false });
    const accept = await screen.findByRole('button', { name: 'Li e Aceito' });
    await waitFor(() => expect((accept as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(accept);

    expect(await screen.findByRole('heading', { name: 'Ative sua conta' })).toBeTruthy();
    expect(await store.getDocument('users/local')).toMatchObject({ firstAccess: false, activationEmailSent: true });
    expect(mail.sent).toHaveLength(1);
    expect(bridge.count('cancel_google_oauth_server')).toBe(1);
  });

  it('closing the terms dialog signs the user out', async () => {
    start();
    fireEvent.click(await screen.findByRole('button', { name: 'Entrar com Google' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancelar' }));
    expect(await screen.findByRole('heading', { name: 'Acesse sua conta' })).toBeTruthy();
    expect(window.localStorage.getItem('morva.localAuth.signedIn')).toBeNull();
  });

  it.each([
    ['Google refusing', (s: string) => `error=access_denied&state=${s}`, 'Login cancelado.'],
    ['a redirect for another attempt', (s: string) => `code=c&state=${s}z`, 'Erro ao entrar com Google. Tente novamente.'],
  ])('%s shows its text and leaves the user signed out', async (_, answer, text) => {
    start({ answer });
    fireEvent.click(await screen.findByRole('button', { name: 'Entrar com Google' }));
    await waitFor(() => expect(screen.getByTestId('signin-error').textContent).toBe(text));
    expect(section()).toBe('Autenticação');
    expect((screen.getByRole('button', { name: 'Entrar com Google' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('an hour without input asks for a renewed sign-in that input does not dismiss; leaving returns to the sign-in screen', async () => {
    start({ auth: createLocalAuth(LOCAL_USER), store: await acceptedStore(), idleMs: 150 });
    await screen.findByRole('heading', { name: 'Ative sua conta' });
    expect(await screen.findByRole('dialog', { name: 'Sessao expirada' }, { timeout: 3000 })).toBeTruthy();
    fireEvent.mouseMove(window);
    fireEvent.keyDown(window, { key: 'a' });
    expect(screen.getByRole('dialog', { name: 'Sessao expirada' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sair da conta' }));
    expect(await screen.findByRole('heading', { name: 'Acesse sua conta' })).toBeTruthy();
  });

  it('a renewal: failure keeps the dialog with its text; the same account closes it; another account signs out', async () => {
    let answer: 'deny' | 'same' | 'other' = 'deny';
    const identity: IdentityProvider = {
      kind: 'local',
      authorize: async () => {
        if (answer === 'deny') throw new SignInError('access_denied', 'access_denied');
        return { idToken: answer, accessToken: answer };
      },
    };
    const base = createLocalAuth(LOCAL_USER);
    const auth: CloudAuth = {
      ...base,
      signInWithGoogle: async (c) => {
        if (c.idToken === 'other') {
          await base.signOut();
          return { ...LOCAL_USER, uid: 'someone-else' };
        }
        return base.signInWithGoogle(c);
      },
    };
    start({ auth, identity, store: await acceptedStore(), idleMs: 100 });
    await screen.findByRole('dialog', { name: 'Sessao expirada' }, { timeout: 3000 });
    const renew = () => fireEvent.click(screen.getByRole('button', { name: 'Entrar com Google' }));
    renew();
    await waitFor(() => expect(screen.getByTestId('renewal-error').textContent).toBe('Login cancelado.'));
    answer = 'same';
    renew();
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Sessao expirada' })).toBeNull());
    await screen.findByRole('dialog', { name: 'Sessao expirada' }, { timeout: 3000 });
    answer = 'other';
    renew();
    expect(await screen.findByRole('heading', { name: 'Acesse sua conta' })).toBeTruthy();
  });
});
