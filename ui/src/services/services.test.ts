import { afterEach, describe, expect, it, vi } from 'vitest';
import { installServices, invoke, selectServices } from '.';
import { createLocalBridge } from './local/localBridge';
import { NO_MAIL_SERVICE, createLocalMail } from './local/localMail';
import { createLocalStore } from './local/localStore';
import { createLocalAuth, LOCAL_USER } from './local/localAuth';
import { readSettings } from './settings';
import type { BuildSettings } from './settings';
import { createNativeBridge, webkitInvoke } from './shellBridge';
import type { CloudAuth } from './types';

const ALL_KEYS = [
  'VITE_FIREBASE_API_KEY',
  'VITE_FIREBASE_AUTH_DOMAIN',
  'VITE_FIREBASE_PROJECT_ID',
  'VITE_FIREBASE_STORAGE_BUCKET',
  'VITE_FIREBASE_MESSAGING_SENDER_ID',
  'VITE_FIREBASE_APP_ID',
  'VITE_GOOGLE_OAUTH_CLIENT_ID',
  'VITE_GOOGLE_OAUTH_CLIENT_SECRET',
  'VITE_EMAILJS_PUBLIC_KEY',
  'VITE_EMAILJS_SERVICE_ID',
  'VITE_EMAILJS_TEMPLATE_ID',
];
const filledEnv = Object.fromEntries(ALL_KEYS.map((k) => [k, `value-of-${k}`]));

afterEach(() => {
  delete window.webkit;
});

describe('services selection', () => {
  it('empty settings select every local implementation', () => {
    const s = selectServices(readSettings({}));
    expect([s.auth.kind, s.store.kind, s.identity.kind, s.mail.kind, s.bridge.kind]).toEqual([
      'local',
      'local',
      'local',
      'local',
      'local',
    ]);
  });

  it('the settings of .env.example, all empty, select the local implementations', () => {
    const env = Object.fromEntries(ALL_KEYS.map((k) => [k, '  ']));
    const realAuth = vi.fn();
    const s = selectServices(readSettings(env), { auth: realAuth as never });
    expect(s.auth.kind).toBe('local');
    expect(realAuth).not.toHaveBeenCalled();
  });

  it('a real client is used only when its group of settings is complete', () => {
    const fakeAuth = { kind: 'real' } as CloudAuth;
    const auth = vi.fn((_s: BuildSettings) => fakeAuth);
    const complete = selectServices(readSettings(filledEnv), { auth });
    expect(complete.auth).toBe(fakeAuth);
    expect(auth.mock.calls[0][0].firebase.projectId).toBe('value-of-VITE_FIREBASE_PROJECT_ID');
    // Mail settings filled but no real client given: still local.
    expect(complete.mail.kind).toBe('local');

    const partial = selectServices(readSettings({ ...filledEnv, VITE_FIREBASE_APP_ID: '' }), { auth });
    expect(partial.auth.kind).toBe('local');
  });

  it('inside the shell the native bridge is chosen', async () => {
    const postMessage = vi.fn(async () => ({ ok: 42 }));
    window.webkit = { messageHandlers: { morva: { postMessage } } };
    const s = installServices(selectServices(readSettings({})));
    expect(s.bridge.kind).toBe('real');
    await expect(invoke('get_transactions_count')).resolves.toBe(42);
    expect(postMessage).toHaveBeenCalledWith({ cmd: 'get_transactions_count', args: {} });
  });
});

describe('native bridge', () => {
  it.each([
    [{ ok: { id: 1 } }, { resolves: { id: 1 } }],
    [{ ok: null }, { resolves: null }],
    [{ error: 'Query returned no rows' }, { rejects: 'Query returned no rows' }],
    ['{"ok": [1, 2]}', { resolves: [1, 2] }],
    ['{"error": "Command x not found"}', { rejects: 'Command x not found' }],
    [{ something: 1 }, { rejects: 'Resposta inválida do aplicativo' }],
  ])('reply %j', async (reply, outcome) => {
    const call = webkitInvoke({ postMessage: async () => reply });
    if ('resolves' in outcome) await expect(call('c', {})).resolves.toEqual(outcome.resolves);
    else await expect(call('c', {})).rejects.toBe(outcome.rejects);
  });

  it('a rejected message rejects with its text', async () => {
    const call = webkitInvoke({
      postMessage: async () => {
        throw new Error('Command plugin:window|maximize not allowed by ACL');
      },
    });
    await expect(call('plugin:window|maximize', {})).rejects.toBe(
      'Command plugin:window|maximize not allowed by ACL',
    );
  });

  it('window operations and the file dialog are shell-service commands', async () => {
    const sent: unknown[] = [];
    const bridge = createNativeBridge({
      postMessage: async (m) => {
        sent.push(m);
        return { ok: m.cmd === 'plugin:dialog|open' ? '/home/u/extrato.ofx' : null };
      },
    });
    await bridge.window.minimize();
    await bridge.window.setSize(968, 568);
    await expect(bridge.openFile([{ name: 'Extratos', extensions: ['ofx'] }])).resolves.toBe(
      '/home/u/extrato.ofx',
    );
    expect(sent).toEqual([
      { cmd: 'plugin:window|minimize', args: { label: 'main' } },
      { cmd: 'plugin:window|set_size', args: { label: 'main', value: { Logical: { width: 968, height: 568 } } } },
      {
        cmd: 'plugin:dialog|open',
        args: { options: { filters: [{ name: 'Extratos', extensions: ['ofx'] }], multiple: false, directory: false } },
      },
    ]);
  });

  it('backend events arrive as window events of the same name', async () => {
    const bridge = createLocalBridge();
    const seen: unknown[] = [];
    const stop = await bridge.listen('morva://google-oauth', (p) => seen.push(p));
    window.dispatchEvent(new CustomEvent('morva://google-oauth', { detail: 'http://localhost:1/?code=x' }));
    stop();
    window.dispatchEvent(new CustomEvent('morva://google-oauth', { detail: 'late' }));
    expect(seen).toEqual(['http://localhost:1/?code=x']);
  });
});

describe('local implementations', () => {
  it('the local bridge answers unknown commands as the shell does', async () => {
    const bridge = createLocalBridge({ get_usuario: () => null });
    await expect(bridge.invoke('get_usuario')).resolves.toBeNull();
    await expect(bridge.invoke('nope' as 'get_usuario')).rejects.toBe('Command nope not found');
  });

  it('the local mail service records each mail and reports no service', async () => {
    const mail = createLocalMail();
    mail.init();
    await expect(mail.send({ user_nome: 'Ana' })).rejects.toBe(NO_MAIL_SERVICE);
    expect(mail.sent).toEqual([{ user_nome: 'Ana' }]);
  });

  it('the local sign-in reports changes and outlives a restart', async () => {
    expect(createLocalAuth().currentUser()).toBeNull();
    const auth = createLocalAuth();
    const states: unknown[] = [];
    const stop = auth.onAuthStateChanged((u) => states.push(u?.uid ?? null));
    await Promise.resolve();
    await auth.signInWithGoogle({ idToken: 'i', accessToken: 'a' });
    expect(createLocalAuth().currentUser()?.uid).toBe(LOCAL_USER.uid);
    await auth.signOut();
    stop();
    await auth.signInWithGoogle({ idToken: 'i', accessToken: 'a' });
    expect(states).toEqual([null, LOCAL_USER.uid, null]);
    await auth.signOut();
    expect(createLocalAuth().currentUser()).toBeNull();
  });

  it('the local store keeps account documents across a restart, never their collections', async () => {
    const store = createLocalStore();
    await store.setDocument('users/u1', { termsAcceptedAt: 'x' });
    await store.setDocument('users/u1/accounts/a1', { balance_cents: 100 });
    const again = createLocalStore();
    expect(await again.getDocument('users/u1')).toEqual({ termsAcceptedAt: 'x' });
    expect(await again.getCollection('users/u1/accounts')).toEqual([]);
    expect(JSON.stringify(window.localStorage)).not.toContain('balance_cents');
  });

  it('the local store merges, updates, stamps and lists documents', async () => {
    const store = createLocalStore(() => new Date('2025-01-02T03:04:05Z'));
    await store.setDocument('users/u1', { a: 1, b: 2 });
    await store.setDocument('users/u1', { b: 3 }, { merge: true });
    await store.updateDocument('users/u1', { at: store.serverTimestamp() });
    expect(await store.getDocument('users/u1')).toEqual({ a: 1, b: 3, at: '2025-01-02T03:04:05.000Z' });
    await store.setDocument('users/u1', { c: 1 });
    expect(await store.getDocument('users/u1')).toEqual({ c: 1 });
    await expect(store.updateDocument('users/none', { x: 1 })).rejects.toMatch(/não encontrado/);

    const seen: number[] = [];
    const stop = store.onCollection('users/u1/accounts', (docs) => seen.push(docs.length));
    await Promise.resolve();
    await store.setDocument('users/u1/accounts/a1', { name: 'Conta' });
    await store.setDocument('users/u1/accounts/a2', { name: 'Outra' });
    await store.setDocument('users/u1/accounts/a1/sub/x', { deep: true });
    await store.deleteDocuments(['users/u1/accounts/a1', 'users/u1/accounts/a2']);
    stop();
    expect(seen).toEqual([0, 1, 2, 1, 0]); // the deeper document is not in the collection
    expect(await store.getCollection('users/u1/accounts')).toEqual([]);
  });

  it('the local store reports current documents, then each change, as the cloud database does', async () => {
    const store = createLocalStore(() => new Date('2025-01-02T03:04:05Z'));
    await store.setDocument('users/u1/cards/c1', { name: 'Visa', limit: 10, profile: { a: 1, b: 2 } });
    const reports: unknown[] = [];
    const stop = store.onCollectionChanges('users/u1/cards', (changes) => reports.push(changes));
    // Merge writes add or replace fields, nested ones too, and drop nothing.
    await store.setDocument(
      'users/u1/cards/c1',
      { limit: 20, at: store.serverTimestamp(), gone: undefined, profile: { b: 3 } },
      { merge: true },
    );
    await store.setDocument('users/u1/cards/c2', { name: 'Master' });
    await store.deleteDocument('users/u1/cards/c1');
    await Promise.resolve();
    stop();
    await store.setDocument('users/u1/cards/c3', { name: 'Elo' });
    await Promise.resolve();
    const c1 = { name: 'Visa', limit: 20, profile: { a: 1, b: 3 }, at: '2025-01-02T03:04:05.000Z' };
    expect(reports).toEqual([
      [{ kind: 'added', id: 'c1', data: { name: 'Visa', limit: 10, profile: { a: 1, b: 2 } } }],
      [{ kind: 'modified', id: 'c1', data: c1 }],
      [{ kind: 'added', id: 'c2', data: { name: 'Master' } }],
      [{ kind: 'removed', id: 'c1', data: c1 }],
    ]);

    store.setFailure('Sem conexão');
    await expect(store.getCollection('users/u1/cards')).rejects.toBe('Sem conexão');
    await expect(store.setDocument('users/u1/cards/c9', {})).rejects.toBe('Sem conexão');
    const failed: unknown[] = [];
    store.onCollectionChanges('users/u1/cards', () => failed.push('report'), (e) => failed.push(e));
    await Promise.resolve();
    expect(failed).toEqual(['Sem conexão']);
  });
});
