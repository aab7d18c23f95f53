// The cloud copy in Cloud Firestore, used only when the cloud project's
// settings are filled in. The client library is loaded on first use, so the
// offline app never pays for it.
import type { BuildSettings } from '../settings';
import { SERVER_TIMESTAMP, isPlainObject } from '../types';
import type { CloudStore, DocumentChange, DocumentData } from '../types';

type FirestoreModule = typeof import('firebase/firestore');
type Firestore = import('firebase/firestore').Firestore;

interface Client {
  fs: FirestoreModule;
  db: Firestore;
}

// Firestore caps a write batch at 500 operations.
const BATCH_LIMIT = 500;

async function connect(settings: BuildSettings): Promise<Client> {
  const [app, fs] = await Promise.all([import('firebase/app'), import('firebase/firestore')]);
  // One app per page: the sign-in client may have made it already.
  const firebaseApp = app.getApps().length ? app.getApp() : app.initializeApp(settings.firebase);
  let db: Firestore;
  try {
    db = fs.initializeFirestore(firebaseApp, { ignoreUndefinedProperties: true });
  } catch {
    db = fs.getFirestore(firebaseApp);
  }
  return { fs, db };
}

// Outgoing: the store-neutral server-time marker becomes Firestore's.
function toFirestore(fs: FirestoreModule, data: DocumentData): DocumentData {
  const out: DocumentData = {};
  for (const [k, v] of Object.entries(data)) {
    out[k] = v === SERVER_TIMESTAMP ? fs.serverTimestamp() : isPlainObject(v) ? toFirestore(fs, v) : v;
  }
  return out;
}

// Incoming: timestamps read as ISO 8601 text, as the in-memory store keeps
// them, so the engine sees one kind of time whatever the store.
function fromFirestore(fs: FirestoreModule, value: unknown): unknown {
  if (value instanceof fs.Timestamp) return value.toDate().toISOString();
  if (Array.isArray(value)) return value.map((v) => fromFirestore(fs, v));
  if (isPlainObject(value)) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = fromFirestore(fs, v);
    return out;
  }
  return value;
}

const KINDS: Record<string, DocumentChange['kind']> = { added: 'added', modified: 'modified', removed: 'removed' };

export function createFirestoreStore(settings: BuildSettings): CloudStore {
  let client: Promise<Client> | null = null;
  const ready = () => {
    if (!client) {
      client = connect(settings);
      // A failed load is tried again at the next call.
      client.catch(() => (client = null));
    }
    return client;
  };
  const read = (fs: FirestoreModule, data: DocumentData | undefined): DocumentData =>
    (fromFirestore(fs, data ?? {}) as DocumentData) ?? {};

  const watch = (
    path: string,
    deliver: (fs: FirestoreModule, snap: import('firebase/firestore').QuerySnapshot) => void,
    onError?: (e: unknown) => void,
  ): (() => void) => {
    let stopped = false;
    let stop: (() => void) | null = null;
    ready().then(
      ({ fs, db }) => {
        if (stopped) return;
        stop = fs.onSnapshot(fs.collection(db, path), (snap) => deliver(fs, snap), (e) => onError?.(e));
      },
      (e) => onError?.(e),
    );
    return () => {
      stopped = true;
      stop?.();
    };
  };

  return {
    kind: 'real',
    async getDocument(path) {
      const { fs, db } = await ready();
      const snap = await fs.getDoc(fs.doc(db, path));
      return snap.exists() ? read(fs, snap.data()) : null;
    },
    async getCollection(path) {
      const { fs, db } = await ready();
      const snap = await fs.getDocs(fs.collection(db, path));
      return snap.docs.map((d) => ({ id: d.id, data: read(fs, d.data()) }));
    },
    async setDocument(path, data, options) {
      const { fs, db } = await ready();
      await fs.setDoc(fs.doc(db, path), toFirestore(fs, data), { merge: Boolean(options?.merge) });
    },
    async updateDocument(path, data) {
      const { fs, db } = await ready();
      await fs.updateDoc(fs.doc(db, path), toFirestore(fs, data));
    },
    async deleteDocument(path) {
      const { fs, db } = await ready();
      await fs.deleteDoc(fs.doc(db, path));
    },
    async deleteDocuments(paths) {
      const { fs, db } = await ready();
      for (let i = 0; i < paths.length; i += BATCH_LIMIT) {
        const batch = fs.writeBatch(db);
        for (const p of paths.slice(i, i + BATCH_LIMIT)) batch.delete(fs.doc(db, p));
        await batch.commit();
      }
    },
    onCollection(path, listener) {
      return watch(path, (fs, snap) => listener(snap.docs.map((d) => ({ id: d.id, data: read(fs, d.data()) }))));
    },
    onCollectionChanges(path, onChanges, onError) {
      return watch(
        path,
        (fs, snap) => {
          const changes = snap
            .docChanges()
            .map((c): DocumentChange => ({ kind: KINDS[c.type], id: c.doc.id, data: read(fs, c.doc.data()) }));
          if (changes.length) onChanges(changes);
        },
        onError,
      );
    },
    serverTimestamp: () => SERVER_TIMESTAMP,
  };
}
