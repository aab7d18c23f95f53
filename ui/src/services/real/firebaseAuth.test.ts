import { describe, expect, it, vi } from 'vitest';
import { readSettings } from '../settings';

const calls: { fn: string; args: unknown[] }[] = [];
const record =
  (fn: string, result?: (...args: unknown[]) => unknown) =>
  (...args: unknown[]) => {
    calls.push({ fn, args });
    return result ? result(...args) : undefined;
  };
const fbUser = {
  uid: 'g-1',
  email: 'ana@exemplo.com.br',
  displayName: 'Ana',
  photoURL: null,
  emailVerified: true,
  metadata: { creationTime: 'Tue, 05 May 2026 12:00:00 GMT' },
  providerData: [{ providerId: 'google.com' }],
};

vi.mock('firebase/app', () => ({
  getApps: () => [],
  getApp: () => ({}),
  initializeApp: record('initializeApp', () => ({ name: 'app' })),
}));
vi.mock('firebase/auth', () => ({
  indexedDBLocalPersistence: 'indexedDB',
  inMemoryPersistence: 'memory',
  browserLocalPersistence: 'localStorage',
  initializeAuth: record('initializeAuth', () => ({ currentUser: fbUser })),
  getAuth: record('getAuth'),
  GoogleAuthProvider: { credential: record('credential', (id, access) => ({ id, access })) },
  signInWithCredential: record('signInWithCredential', async () => ({ user: fbUser })),
  onAuthStateChanged: record('onAuthStateChanged', (_auth, listener) => {
    (listener as (u: unknown) => void)(fbUser);
    return () => undefined;
  }),
  signOut: record('signOut', async () => undefined),
  reauthenticateWithCredential: record('reauthenticateWithCredential', async () => undefined),
  EmailAuthProvider: { credential: record('emailCredential', (e, p) => ({ e, p })) },
  updatePassword: record('updatePassword', async () => undefined),
  deleteUser: record('deleteUser', async () => undefined),
}));

const { createFirebaseAuth } = await import('./firebaseAuth');

describe('cloud sign-in client', () => {
  it('signs in with a Google credential of both tokens, keeps the user out of local storage and reports it', async () => {
    const settings = readSettings({ VITE_FIREBASE_API_KEY: 'k', VITE_FIREBASE_PROJECT_ID: 'p' });
    const auth = createFirebaseAuth(settings);
    const seen: unknown[] = [];
    auth.onAuthStateChanged((u) => seen.push(u));
    const user = await auth.signInWithGoogle({ idToken: 'id-t', accessToken: 'acc-t' });
    expect(calls.find((c) => c.fn === 'credential')?.args).toEqual(['id-t', 'acc-t']);
    expect(calls.find((c) => c.fn === 'initializeApp')?.args[0]).toMatchObject({ apiKey: 'k', projectId: 'p' });
    const persistence = (calls.find((c) => c.fn === 'initializeAuth')?.args[1] as { persistence: string[] }).persistence;
    expect(persistence).not.toContain('localStorage');
    expect(user).toMatchObject({
      uid: 'g-1',
      email: 'ana@exemplo.com.br',
      emailVerified: true,
      providerId: 'google.com',
      createdAt: '2026-05-05T12:00:00.000Z',
    });
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    expect(auth.currentUser()?.uid).toBe('g-1');
    // One client for every call.
    await auth.deleteAccount();
    expect(calls.filter((c) => c.fn === 'initializeAuth')).toHaveLength(1);
    expect(calls.some((c) => c.fn === 'deleteUser')).toBe(true);
  });

  it('a reply without an access token still signs in', async () => {
    const auth = createFirebaseAuth(readSettings({}));
    await auth.signInWithGoogle({ idToken: 'only-id', accessToken: '' });
    expect(calls.filter((c) => c.fn === 'credential').at(-1)?.args).toEqual(['only-id', undefined]);
  });
});
