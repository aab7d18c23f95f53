import { SERVER_TIMESTAMP } from '../types';
import type { CloudStore, DocumentData, StoredDocument } from '../types';

// The account documents themselves (`users/{uid}`: terms accepted, profile)
// outlive a restart; they hold no finance data.
export const LOCAL_USERS_KEY = 'morva.localStore.users';
const isUserDocument = (path: string) => /^users\/[^/]+$/.test(path);

function loadUsers(docs: Map<string, DocumentData>): void {
  try {
    const raw = window.localStorage.getItem(LOCAL_USERS_KEY);
    const v: unknown = raw ? JSON.parse(raw) : null;
    if (!v || typeof v !== 'object' || Array.isArray(v)) return;
    for (const [path, data] of Object.entries(v as Record<string, unknown>)) {
      if (isUserDocument(path) && data && typeof data === 'object') docs.set(path, data as DocumentData);
    }
  } catch {
    // An unreadable copy counts as none.
  }
}

function saveUsers(docs: Map<string, DocumentData>): void {
  const out: Record<string, DocumentData> = {};
  for (const [path, data] of docs) if (isUserDocument(path)) out[path] = data;
  try {
    window.localStorage.setItem(LOCAL_USERS_KEY, JSON.stringify(out));
  } catch {
    // A full storage keeps the documents for this session only.
  }
}

// Cloud documents kept in this page's memory: with no cloud project the copy
// has nowhere to go, and finance data never goes to local storage.
export function createLocalStore(now: () => Date = () => new Date()): CloudStore {
  const docs = new Map<string, DocumentData>();
  loadUsers(docs);
  const watchers = new Map<string, Set<(d: StoredDocument[]) => void>>();

  const parentOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf('/')));
  // Server timestamps stand anywhere in a document, maps included.
  const resolve = (data: DocumentData): DocumentData => {
    const out: DocumentData = {};
    for (const [k, v] of Object.entries(data)) {
      if (v === SERVER_TIMESTAMP) out[k] = now().toISOString();
      else if (v && typeof v === 'object' && !Array.isArray(v)) out[k] = resolve(v as DocumentData);
      else out[k] = v;
    }
    return out;
  };
  const list = (collection: string): StoredDocument[] => {
    const out: StoredDocument[] = [];
    for (const [path, data] of docs) {
      if (parentOf(path) === collection) {
        out.push({ id: path.slice(collection.length + 1), data: structuredClone(data) });
      }
    }
    return out;
  };
  const notify = (path: string) => {
    if (isUserDocument(path)) saveUsers(docs);
    const collection = parentOf(path);
    const set = watchers.get(collection);
    if (set) set.forEach((w) => w(list(collection)));
  };

  return {
    kind: 'local',
    async getDocument(path) {
      const d = docs.get(path);
      return d ? structuredClone(d) : null;
    },
    async getCollection(path) {
      return list(path);
    },
    async setDocument(path, data, options) {
      const base = options?.merge ? (docs.get(path) ?? {}) : {};
      docs.set(path, { ...base, ...resolve(data) });
      notify(path);
    },
    async updateDocument(path, data) {
      const d = docs.get(path);
      if (!d) throw `Documento não encontrado: ${path}`;
      docs.set(path, { ...d, ...resolve(data) });
      notify(path);
    },
    async deleteDocument(path) {
      if (docs.delete(path)) notify(path);
    },
    async deleteDocuments(paths) {
      for (const p of paths) if (docs.delete(p)) notify(p);
    },
    onCollection(path, listener) {
      let set = watchers.get(path);
      if (!set) watchers.set(path, (set = new Set()));
      set.add(listener);
      queueMicrotask(() => {
        if (set.has(listener)) listener(list(path));
      });
      return () => set.delete(listener);
    },
    serverTimestamp: () => SERVER_TIMESTAMP,
  };
}
