import { describe, expect, it, vi } from 'vitest';
import { readSettings } from '../settings';

// The client library stands in for the cloud: what the store hands it and
// how it reads what comes back.
const calls: unknown[][] = [];
const SENTINEL = { serverTime: true };

class Timestamp {
  constructor(private readonly ms: number) {}
  toDate() {
    return new Date(this.ms);
  }
}

let snapshotHandlers: { next: (s: unknown) => void; error: (e: unknown) => void } | null = null;

vi.mock('firebase/app', () => ({
  getApps: () => [],
  getApp: () => ({}),
  initializeApp: (config: unknown) => {
    calls.push(['initializeApp', config]);
    return { app: true };
  },
}));

vi.mock('firebase/firestore', () => ({
  Timestamp,
  initializeFirestore: (_app: unknown, options: unknown) => {
    calls.push(['initializeFirestore', options]);
    return { db: true };
  },
  getFirestore: () => ({ db: true }),
  doc: (_db: unknown, path: string) => ({ path }),
  collection: (_db: unknown, path: string) => ({ path }),
  serverTimestamp: () => SENTINEL,
  setDoc: async (ref: { path: string }, data: unknown, options: unknown) => void calls.push(['setDoc', ref.path, data, options]),
  updateDoc: async (ref: { path: string }, data: unknown) => void calls.push(['updateDoc', ref.path, data]),
  deleteDoc: async (ref: { path: string }) => void calls.push(['deleteDoc', ref.path]),
  getDoc: async (ref: { path: string }) => ({
    exists: () => ref.path !== 'users/none',
    data: () => ({ when: new Timestamp(Date.UTC(2026, 2, 10, 15)), nested: { at: new Timestamp(0) }, list: [1] }),
  }),
  getDocs: async () => ({ docs: [{ id: 'a1', data: () => ({ updated_at: new Timestamp(1000) }) }] }),
  writeBatch: () => {
    const paths: string[] = [];
    return {
      delete: (ref: { path: string }) => void paths.push(ref.path),
      commit: async () => void calls.push(['batch', paths.length]),
    };
  },
  onSnapshot: (_q: unknown, next: (s: unknown) => void, error: (e: unknown) => void) => {
    snapshotHandlers = { next, error };
    return () => void calls.push(['unsubscribe']);
  },
}));

const settings = readSettings({
  VITE_FIREBASE_API_KEY: 'k',
  VITE_FIREBASE_AUTH_DOMAIN: 'd',
  VITE_FIREBASE_PROJECT_ID: 'p',
  VITE_FIREBASE_STORAGE_BUCKET: 'b',
  VITE_FIREBASE_MESSAGING_SENDER_ID: 's',
  VITE_FIREBASE_APP_ID: 'a',
});

describe('the Firestore store', () => {
  it('writes server times as the server sentinel and reads timestamps as ISO text', async () => {
    const { createFirestoreStore } = await import('./firestoreStore');
    const store = createFirestoreStore(settings);
    await store.setDocument('users/u1', { a: 1, at: store.serverTimestamp(), deep: { at: store.serverTimestamp() } }, { merge: true });
    await store.setDocument('users/u1/x/1', { a: 2 });
    expect(calls.slice(0, 4)).toEqual([
      ['initializeApp', settings.firebase],
      ['initializeFirestore', { ignoreUndefinedProperties: true }],
      ['setDoc', 'users/u1', { a: 1, at: SENTINEL, deep: { at: SENTINEL } }, { merge: true }],
      ['setDoc', 'users/u1/x/1', { a: 2 }, { merge: false }],
    ]);
    expect(await store.getDocument('users/u1')).toEqual({
      when: '2026-03-10T15:00:00.000Z',
      nested: { at: '1970-01-01T00:00:00.000Z' },
      list: [1],
    });
    expect(await store.getDocument('users/none')).toBeNull();
    expect(await store.getCollection('users/u1/accounts')).toEqual([
      { id: 'a1', data: { updated_at: '1970-01-01T00:00:01.000Z' } },
    ]);

    calls.length = 0;
    await store.deleteDocuments(Array.from({ length: 1201 }, (_, i) => `users/u1/x/${i}`));
    expect(calls).toEqual([
      ['batch', 500],
      ['batch', 500],
      ['batch', 201],
    ]);
  });

  it('reports a collection as its changes, removals with their last content', async () => {
    const { createFirestoreStore } = await import('./firestoreStore');
    const store = createFirestoreStore(settings);
    const reports: unknown[] = [];
    const errors: unknown[] = [];
    const stop = store.onCollectionChanges('users/u1/accounts', (c) => reports.push(c), (e) => errors.push(e));
    await vi.waitFor(() => expect(snapshotHandlers).not.toBeNull());
    const change = (type: string, id: string, data: Record<string, unknown>) => ({ type, doc: { id, data: () => data } });
    snapshotHandlers!.next({ docChanges: () => [change('added', 'a1', { n: 1 }), change('removed', 'a2', { n: 2 })] });
    snapshotHandlers!.next({ docChanges: () => [] });
    snapshotHandlers!.error('permission-denied');
    expect(reports).toEqual([
      [
        { kind: 'added', id: 'a1', data: { n: 1 } },
        { kind: 'removed', id: 'a2', data: { n: 2 } },
      ],
    ]);
    expect(errors).toEqual(['permission-denied']);
    stop();
    expect(calls.at(-1)).toEqual(['unsubscribe']);
  });
});
