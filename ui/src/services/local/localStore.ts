import { SERVER_TIMESTAMP, isPlainObject } from '../types';
import type { CloudStore, DocumentChange, DocumentData, StoredDocument } from '../types';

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

export interface LocalStore extends CloudStore {
  // While set, every read and write fails with this text (tests and the
  // test build use it to stand for an unreachable cloud).
  setFailure(text: string | null): void;
}

// Cloud documents kept in this page's memory: with no cloud project the copy
// has nowhere to go, and finance data never goes to local storage. It keeps
// the cloud database's rules that the sync relies on: merge writes add or
// replace fields and never remove any, server timestamps take the store's
// clock, undefined values are left out, and watchers get the current
// documents first and then each change, the writer's own included.
export function createLocalStore(now: () => Date = () => new Date()): LocalStore {
  const docs = new Map<string, DocumentData>();
  loadUsers(docs);
  const watchers = new Map<string, Set<(d: StoredDocument[]) => void>>();
  const changeWatchers = new Map<string, Set<(c: DocumentChange[]) => void>>();
  let failure: string | null = null;

  const check = () => {
    if (failure !== null) throw failure;
  };
  const parentOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf('/')));
  const resolve = (data: DocumentData): DocumentData => {
    const out: DocumentData = {};
    for (const [k, v] of Object.entries(data)) {
      if (v === undefined) continue;
      out[k] = v === SERVER_TIMESTAMP ? now().toISOString() : isPlainObject(v) ? resolve(v) : v;
    }
    return out;
  };
  const merge = (base: DocumentData, patch: DocumentData): DocumentData => {
    const out: DocumentData = { ...base };
    for (const [k, v] of Object.entries(patch)) {
      out[k] = isPlainObject(v) && isPlainObject(out[k]) ? merge(out[k] as DocumentData, v) : v;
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
  const notify = (path: string, change: DocumentChange) => {
    if (isUserDocument(path)) saveUsers(docs);
    const collection = parentOf(path);
    const set = watchers.get(collection);
    if (set) set.forEach((w) => w(list(collection)));
    const changeSet = changeWatchers.get(collection);
    if (changeSet) {
      // Delivered after the write returns, as the cloud client does.
      for (const w of changeSet) {
        const copy = structuredClone(change);
        queueMicrotask(() => {
          if (changeSet.has(w)) w([copy]);
        });
      }
    }
  };
  const write = (path: string, data: DocumentData) => {
    const existed = docs.has(path);
    docs.set(path, data);
    notify(path, { kind: existed ? 'modified' : 'added', id: path.slice(path.lastIndexOf('/') + 1), data });
  };
  const remove = (path: string) => {
    const last = docs.get(path);
    if (!last) return;
    docs.delete(path);
    notify(path, { kind: 'removed', id: path.slice(path.lastIndexOf('/') + 1), data: last });
  };

  return {
    kind: 'local',
    setFailure(text) {
      failure = text;
    },
    async getDocument(path) {
      check();
      const d = docs.get(path);
      return d ? structuredClone(d) : null;
    },
    async getCollection(path) {
      check();
      return list(path);
    },
    async setDocument(path, data, options) {
      check();
      const resolved = resolve(data);
      write(path, options?.merge ? merge(docs.get(path) ?? {}, resolved) : resolved);
    },
    async updateDocument(path, data) {
      check();
      const d = docs.get(path);
      if (!d) throw `Documento não encontrado: ${path}`;
      write(path, { ...d, ...resolve(data) });
    },
    async deleteDocument(path) {
      check();
      remove(path);
    },
    async deleteDocuments(paths) {
      check();
      for (const p of paths) remove(p);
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
    onCollectionChanges(path, onChanges, onError) {
      if (failure !== null) {
        const text = failure;
        queueMicrotask(() => onError?.(text));
        return () => undefined;
      }
      let set = changeWatchers.get(path);
      if (!set) changeWatchers.set(path, (set = new Set()));
      set.add(onChanges);
      const current = list(path).map((d): DocumentChange => ({ kind: 'added', id: d.id, data: d.data }));
      queueMicrotask(() => {
        if (set.has(onChanges) && current.length) onChanges(current);
      });
      return () => set.delete(onChanges);
    },
    serverTimestamp: () => SERVER_TIMESTAMP,
  };
}
