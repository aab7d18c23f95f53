// The cloud copy: uploads the records the screens hand it and, while
// synchronisation is on, applies what other devices wrote through the
// backend's apply commands. Cloud failures never reach a screen: they are
// logged and shown only by the status, the switch and the sign-in.
import { dispatchSyncPulled } from '../../lib/events';
import { logger } from '../../lib/logger';
import type { CommandName, InvokeByName } from '../commands';
import type { AuthUser, CloudAuth, CloudStore, DocumentChange, DocumentData, StoredDocument } from '../types';
import { browserStorage, deviceId as readDeviceId } from './deviceId';
import type { KeyValueStore } from './deviceId';
import {
  COLLECTIONS,
  applyCommandOf,
  documentOf,
  holdsSameRecord,
  isCloudCollection,
  removeCommandOf,
} from './fieldMapping';
import type { CloudCollection } from './fieldMapping';
import { WRITE_MARK, fingerprint, isOwnWrite } from './ownWrites';

export type SyncStatus = 'idle' | 'syncing' | 'error';

export interface SyncState {
  // A cloud copy is configured: without one the data stays on this computer
  // and the switch cannot be turned on.
  cloud: boolean;
  syncEnabled: boolean;
  syncStatus: SyncStatus;
  lastSyncedAt: string | null;
  // A change of the switch is being saved.
  saving: boolean;
}

export interface FullUploadCounts {
  accounts: number;
  transactions: number;
  cards: number;
  cardInvoices: number;
  cardTransactions: number;
  categories: number;
  invoicePayments: number;
}


type Log = Pick<typeof logger, 'debug' | 'info' | 'warn' | 'error'>;

export interface SyncEngineOptions {
  store: CloudStore;
  invoke: InvokeByName;
  storage?: KeyValueStore;
  now?: () => Date;
  // Tells the open screens that a collection changed locally.
  announce?: (collection: CloudCollection) => void;
  log?: Log;
  toggleTimeoutMs?: number;
  // Whether the store is a cloud copy at all (the build's cloud settings are
  // filled in); true unless told otherwise.
  cloud?: boolean;
  // Rows of the ledger's list read at once by the sign-in pull.
  pullPage?: number;
}

// What a sign-in pull did with the documents it read.
export interface SignInPullCounts {
  applied: number;
  skipped: number;
}

export const LAST_SYNCED_KEY = 'morva_last_synced_at';
export const syncDoneKey = (uid: string) => `morva_sync_done_${uid}`;
export const TOGGLE_TIMEOUT_TEXT = 'Tempo limite ao salvar preferencia de sincronizacao.';
export const NO_CLOUD_TEXT = 'Nenhuma nuvem configurada nesta instalação: os dados ficam somente neste computador.';

// The sign-in pull's order: what a record points at arrives first.
const SIGN_IN_ORDER: readonly CloudCollection[] = [
  'accounts',
  'categories',
  'cards',
  'card_invoices',
  'card_transactions',
  'transactions',
  'invoice_payments',
];
const UPLOAD_GROUP = 25;
const UPLOAD_PAGE = 200;
const PULL_PAGE = 10000;

// The whole local list of a collection that has no pages of its own.
const LOCAL_LIST: Partial<Record<CloudCollection, CommandName>> = {
  accounts: 'get_accounts',
  cards: 'get_cards',
  card_invoices: 'get_all_card_invoices',
  invoice_payments: 'get_all_invoice_payments',
};

interface Period {
  uid: string;
  ended: boolean;
  seen: Set<string>;
  stops: (() => void)[];
  pull: Promise<void>;
}

type Rec = Record<string, unknown>;
const asList = (v: unknown): Rec[] => (Array.isArray(v) ? (v as Rec[]) : []);
const isRecord = (v: unknown): v is Rec => typeof v === 'object' && v !== null;

// A stored time as text: texts as they are, timestamps as ISO 8601.
export function timeText(v: unknown): string | null {
  if (typeof v === 'string') return v;
  if (v instanceof Date) return v.toISOString();
  if (isRecord(v) && typeof (v as { toDate?: unknown }).toDate === 'function') {
    return ((v as { toDate(): Date }).toDate()).toISOString();
  }
  return null;
}

// The record a document stands for: its data with its id, less the sync
// stamps (other fields, `_localId` among them, stay; the backend ignores
// fields it does not know).
function recordOf(id: string, data: DocumentData | null): Rec {
  const record: Rec = { ...(data ?? {}) };
  delete record._syncedAt;
  delete record._deviceId;
  delete record[WRITE_MARK];
  if (record.id === undefined || record.id === null || record.id === '') record.id = id;
  return record;
}

const keyOf = (collection: string, id: string) => `${collection}:${id}`;
const noop = () => undefined;

// A transfer's receiving leg is applied before the rest of its collection:
// applied after its sending leg, it would find a receiving row already made
// by the backend's pair repair under another id and be dropped, and the two
// devices would then name the same leg differently.
export function receivingLegsFirst<D extends StoredDocument>(collection: string, docs: D[]): D[] {
  if (collection !== 'transactions') return docs;
  const receiving = (d: D) =>
    (d.data.type ?? d.data.transaction_type) === 'transfer' && d.data.transfer_role === 'in';
  return [...docs.filter(receiving), ...docs.filter((d) => !receiving(d))];
}

function withTimeout<T>(work: Promise<T>, ms: number, text: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(text)), ms);
  });
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

export class SyncEngine {
  private readonly store: CloudStore;
  private readonly invoke: InvokeByName;
  private readonly storage: KeyValueStore;
  private readonly now: () => Date;
  private readonly announce: (collection: CloudCollection) => void;
  private readonly log: Log;
  private readonly toggleTimeoutMs: number;
  private readonly pullPage: number;
  private cloud: boolean;

  private uid: string | null = null;
  private user: AuthUser | null = null;
  private enabled = false;
  private lastSynced: string | null;
  private inFlight = 0;
  private pulling = false;
  // Full uploads running: one round of writes from start to end.
  private busy = 0;
  private failed = false;
  private saving = false;
  private period: Period | null = null;
  private userGeneration = 0;
  private ownId: string | null = null;
  // Removals this device asked for whose echo has not come back yet: only
  // those are its own; any other removal is applied, whoever wrote the
  // document last.
  private readonly ownRemovals = new Map<string, number>();
  private readonly uploads = new Map<string, Promise<{ counts: FullUploadCounts; complete: boolean }>>();
  private readonly listeners = new Set<(s: SyncState) => void>();
  private snapshot: SyncState;
  // Settles when the switch of the current user has been read.
  switchRead: Promise<void> = Promise.resolve();

  constructor(o: SyncEngineOptions) {
    this.store = o.store;
    this.invoke = o.invoke;
    this.storage = o.storage ?? browserStorage;
    this.now = o.now ?? (() => new Date());
    this.announce = o.announce ?? ((c) => dispatchSyncPulled(c));
    this.log = o.log ?? logger;
    this.toggleTimeoutMs = o.toggleTimeoutMs ?? 10_000;
    this.cloud = o.cloud ?? true;
    this.pullPage = Math.max(1, o.pullPage ?? PULL_PAGE);
    this.lastSynced = this.storage.get(LAST_SYNCED_KEY);
    this.snapshot = this.makeState();
    // The screens reach these through the cloud copy facade, sometimes as
    // detached functions.
    this.upload = this.upload.bind(this);
    this.remove = this.remove.bind(this);
    this.syncState = this.syncState.bind(this);
    this.syncEnabled = this.syncEnabled.bind(this);
    this.syncStatus = this.syncStatus.bind(this);
    this.lastSyncedAt = this.lastSyncedAt.bind(this);
    this.subscribeSync = this.subscribeSync.bind(this);
    this.setSyncEnabled = this.setSyncEnabled.bind(this);
    this.pullOnSignIn = this.pullOnSignIn.bind(this);
  }

  // --- state ----------------------------------------------------------------

  deviceId(): string {
    if (!this.ownId) this.ownId = readDeviceId(this.storage);
    return this.ownId;
  }

  private makeState(): SyncState {
    const syncStatus: SyncStatus =
      this.inFlight > 0 || this.pulling || this.busy > 0 ? 'syncing' : this.failed ? 'error' : 'idle';
    return {
      cloud: this.cloud,
      syncEnabled: this.enabled,
      syncStatus,
      lastSyncedAt: this.lastSynced,
      saving: this.saving,
    };
  }

  private emit(): void {
    const next = this.makeState();
    const prev = this.snapshot;
    if (
      prev.cloud === next.cloud &&
      prev.syncEnabled === next.syncEnabled &&
      prev.syncStatus === next.syncStatus &&
      prev.lastSyncedAt === next.lastSyncedAt &&
      prev.saving === next.saving
    ) {
      return;
    }
    this.snapshot = next;
    this.listeners.forEach((l) => l(next));
  }

  syncState(): SyncState {
    return this.snapshot;
  }

  syncEnabled(): boolean {
    return this.enabled;
  }

  syncStatus(): SyncStatus {
    return this.snapshot.syncStatus;
  }

  lastSyncedAt(): Date | null {
    return this.lastSynced ? new Date(this.lastSynced) : null;
  }

  subscribeSync(listener: (s: SyncState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  markSyncedNow(): void {
    this.lastSynced = this.now().toISOString();
    this.storage.set(LAST_SYNCED_KEY, this.lastSynced);
    this.emit();
  }

  // --- who is signed in, and the switch ---------------------------------------

  // The test build lets its in-memory copy stand for a configured cloud; the
  // switch of the signed-in user is then read again.
  setCloudConfigured(on: boolean): void {
    if (on === this.cloud) return;
    this.cloud = on;
    this.setEnabled(false);
    this.emit();
    const user = this.user;
    if (user) this.switchRead = this.readSwitch(user, this.userGeneration);
  }

  // Follows the sign-in state for the whole life of the interface.
  attach(auth: CloudAuth): () => void {
    return auth.onAuthStateChanged((u) => this.setUser(u));
  }

  setUser(user: AuthUser | null): void {
    const uid = user?.uid ?? null;
    if (uid === this.uid) return;
    this.uid = uid;
    this.user = user;
    this.userGeneration += 1;
    this.setEnabled(false);
    this.failed = false;
    this.emit();
    if (user) this.switchRead = this.readSwitch(user, this.userGeneration);
  }

  private async readSwitch(user: AuthUser, generation: number): Promise<void> {
    const path = `users/${user.uid}`;
    try {
      const doc = await this.store.getDocument(path);
      if (generation !== this.userGeneration) return;
      if (!doc) {
        // The sign-in gate makes this document too, at the same moment; both
        // write the same first-use fields, so whichever comes first, the
        // terms step and the first-access e-mail still follow.
        await this.store.setDocument(
          path,
          {
            uid: user.uid,
            email: user.email ?? '',
            displayName: user.displayName ?? '',
            createdAt: this.store.serverTimestamp(),
            syncEnabled: false,
            firstAccess: true,
            activationEmailSent: false,
            activationEmailSentAt: null,
            termsAcceptedAt: null,
          },
          { merge: true },
        );
        return;
      }
      // Without a cloud copy the switch stays off, whatever an earlier
      // session left in the user document.
      const on = this.cloud && doc.syncEnabled === true;
      // A switch that is on over a cloud copy holding no account is only
      // noticed: this device's finished full upload is not made again. The
      // read starts before this round's own uploads.
      const accounts = on ? this.store.getCollection(`${path}/accounts`).catch(() => null) : null;
      this.setEnabled(on);
      if ((await accounts)?.length === 0) this.log.debug('Firestore empty — sync flag reset');
    } catch (e) {
      this.log.warn('Firestore sync flag read failed', e);
    }
  }

  private setEnabled(value: boolean): void {
    if (value === this.enabled) return;
    this.endPeriod();
    this.enabled = value;
    this.emit();
    const uid = this.uid;
    if (!value || !uid) return;
    const upload = this.storage.get(syncDoneKey(uid)) !== '1' ? this.fullUpload(uid) : null;
    this.startPeriod(uid, upload);
    upload?.then(
      (r) => {
        if (r.complete) this.markSyncedNow();
      },
      (e) => this.log.warn('Firestore backfill sync failed', e),
    );
  }

  // The synchronisation switch of the profile panel: resolves with the
  // success notice; on failure the switch goes back and the error is passed
  // on for the panel to show.
  async setSyncEnabled(value: boolean): Promise<string> {
    const uid = this.uid;
    const previous = this.enabled;
    if (!uid) throw new Error('Nenhum usuário conectado');
    if (!this.cloud && value) throw new Error(NO_CLOUD_TEXT);
    this.saving = true;
    this.emit();
    try {
      await withTimeout(
        this.store.setDocument(`users/${uid}`, { syncEnabled: value }, { merge: true }),
        this.toggleTimeoutMs,
        TOGGLE_TIMEOUT_TEXT,
      );
      // Every change of the switch means a new full upload next time it is on.
      this.storage.remove(syncDoneKey(uid));
      this.setEnabled(value);
      if (!value) return 'Sincronizacao desativada.';
      const { counts, complete } = await this.fullUpload(uid);
      const read = counts.accounts + counts.transactions + counts.cards + counts.categories;
      if (read > 0 && complete) this.markSyncedNow();
      return counts.accounts > 0
        ? `Sincronizado: ${counts.accounts} contas, ${counts.transactions} transacoes.`
        : 'Sincronizacao ativada - nenhum dado local encontrado.';
    } catch (e) {
      if (this.uid === uid) this.setEnabled(previous);
      this.log.error('Sync toggle failed', e);
      throw e;
    } finally {
      this.saving = false;
      this.emit();
    }
  }

  // --- outbound ---------------------------------------------------------------

  private begin(): void {
    if (this.inFlight === 0 && !this.pulling && this.busy === 0) this.failed = false;
    this.inFlight += 1;
    this.emit();
  }

  private end(): void {
    this.inFlight = Math.max(0, this.inFlight - 1);
    this.emit();
  }

  private async write(
    uid: string,
    collection: string,
    id: string,
    work: () => Promise<void>,
    messages: [string, string],
  ): Promise<void> {
    if (!this.enabled || this.uid !== uid) return;
    this.begin();
    try {
      await work();
      this.markSyncedNow();
    } catch (e) {
      this.log.error(messages[0], { collection, id, error: e });
      this.log.warn(messages[1], e);
      this.failed = true;
    } finally {
      this.end();
    }
  }

  private uploadFor(uid: string, collection: CloudCollection, id: string, fields: Rec): Promise<void> {
    const path = `users/${uid}/${collection}/${id}`;
    return this.write(
      uid,
      collection,
      id,
      () => {
        // Every upload takes the collection's document shape, the screens'
        // records too: merge writes keep old fields, so a record sent as it
        // is could leave a stale twin field (a changed kind under `type`
        // beside the new `transaction_type`) for the other devices to read.
        const doc = { ...documentOf(collection, { id, ...fields }, this.now()), _localId: id, _deviceId: this.deviceId() };
        return this.store.setDocument(
          path,
          { ...doc, [WRITE_MARK]: fingerprint(collection, doc), _syncedAt: this.store.serverTimestamp() },
          { merge: true },
        );
      },
      ['Sync upsert failed', 'Firestore upsert failed'],
    );
  }

  // Both resolve when the write ended; failures stay here.
  upload(collection: CloudCollection, id: string, fields: object): Promise<void> {
    return this.uid ? this.uploadFor(this.uid, collection, id, fields as Rec) : Promise.resolve();
  }

  remove(collection: CloudCollection, id: string): Promise<void> {
    const uid = this.uid;
    if (!uid) return Promise.resolve();
    const key = keyOf(collection, id);
    return this.write(
      uid,
      collection,
      id,
      async () => {
        // Noted before the write: the listener may report it at once.
        this.ownRemovals.set(key, (this.ownRemovals.get(key) ?? 0) + 1);
        try {
          await this.store.deleteDocument(`users/${uid}/${collection}/${id}`);
        } catch (e) {
          this.forgetRemoval(key);
          throw e;
        }
      },
      ['Sync delete failed', 'Firestore delete failed'],
    );
  }

  // True when the removal was this device's own (and its echo is now used up).
  private forgetRemoval(key: string): boolean {
    const n = this.ownRemovals.get(key);
    if (!n) return false;
    if (n > 1) this.ownRemovals.set(key, n - 1);
    else this.ownRemovals.delete(key);
    return true;
  }

  // Every local record, once per user and device. Concurrent triggers for
  // one user share one run.
  fullUpload(uid: string): Promise<{ counts: FullUploadCounts; complete: boolean }> {
    const running = this.uploads.get(uid);
    if (running) return running;
    const run = this.runFullUpload(uid).finally(() => this.uploads.delete(uid));
    this.uploads.set(uid, run);
    return run;
  }

  private async uploadAll(uid: string, collection: CloudCollection, rows: Rec[]): Promise<void> {
    for (let i = 0; i < rows.length; i += UPLOAD_GROUP) {
      await Promise.all(
        rows
          .slice(i, i + UPLOAD_GROUP)
          .map((r) => this.uploadFor(uid, collection, String(r.id), r)),
      );
    }
  }

  private async runFullUpload(uid: string): Promise<{ counts: FullUploadCounts; complete: boolean }> {
    const counts: FullUploadCounts = {
      accounts: 0,
      transactions: 0,
      cards: 0,
      cardInvoices: 0,
      cardTransactions: 0,
      categories: 0,
      invoicePayments: 0,
    };
    if (this.storage.get(syncDoneKey(uid)) !== null) return { counts, complete: true };
    if (this.inFlight === 0 && !this.pulling && this.busy === 0) this.failed = false;
    this.busy += 1;
    this.emit();
    try {
      return await this.uploadEverything(uid, counts);
    } finally {
      this.busy -= 1;
      this.emit();
    }
  }

  private async uploadEverything(
    uid: string,
    counts: FullUploadCounts,
  ): Promise<{ counts: FullUploadCounts; complete: boolean }> {
    await this.store.setDocument(
      `users/${uid}`,
      { uid, updatedAt: this.store.serverTimestamp() },
      { merge: true },
    );
    this.log.debug('[InitialSync] parent doc ensured');
    try {
      const list = async (cmd: CommandName, args?: Rec) => asList(await this.invoke(cmd, args));

      const accounts = await list('get_accounts');
      counts.accounts = accounts.length;
      await this.uploadAll(uid, 'accounts', accounts);
      this.log.debug('[InitialSync] accounts pushed', counts.accounts);

      for (let offset = 0; ; offset += UPLOAD_PAGE) {
        const page = await list('get_transactions', { limit: UPLOAD_PAGE, offset });
        if (page.length === 0) break;
        counts.transactions += page.length;
        await this.uploadAll(uid, 'transactions', page);
      }
      this.log.debug('[InitialSync] transactions pushed', counts.transactions);

      const cards = await list('get_cards');
      counts.cards = cards.length;
      await this.uploadAll(uid, 'cards', cards);

      const invoices = await list('get_all_card_invoices');
      counts.cardInvoices = invoices.length;
      await this.uploadAll(uid, 'card_invoices', invoices);

      const purchases = await list('get_all_card_transactions');
      counts.cardTransactions = purchases.length;
      await this.uploadAll(uid, 'card_transactions', purchases);

      const products = ['transactions', 'cards'] as const;
      const byProduct = await Promise.all(products.map((product) => list('get_categories_list', { product })));
      const seen = new Set<string>();
      const categories: Rec[] = [];
      byProduct.forEach((rows, i) => {
        for (const c of rows) {
          const key = `${products[i]}:${String(c.id)}`;
          if (seen.has(key)) continue;
          seen.add(key);
          categories.push(c);
        }
      });
      counts.categories = categories.length;
      await this.uploadAll(uid, 'categories', categories);

      const payments = await list('get_all_invoice_payments');
      counts.invoicePayments = payments.length;
      await this.uploadAll(uid, 'invoice_payments', payments);
    } catch (e) {
      this.log.warn('[InitialSync] falhou — será retentado na próxima sessão', e);
      this.failed = true;
      this.emit();
      return { counts, complete: false };
    }
    this.storage.set(syncDoneKey(uid), '1');
    this.log.info('[InitialSync] concluído com sucesso', counts);
    return { counts, complete: true };
  }

  // --- inbound ----------------------------------------------------------------

  // Whether a change is this device's own coming back: a removal it asked
  // for itself, or a document that still holds exactly what it wrote.
  private isEcho(collection: string, kind: DocumentChange['kind'], id: string, data: DocumentData | null): boolean {
    if (kind === 'removed') return this.forgetRemoval(keyOf(collection, id));
    return isCloudCollection(collection) && isOwnWrite(collection, data, this.deviceId());
  }

  // Applies one change that another device (or app) made through the
  // backend. False when it is this device's own or of a collection the
  // backend does not keep.
  async applyDocument(
    collection: string,
    kind: DocumentChange['kind'],
    id: string,
    data: DocumentData | null,
  ): Promise<boolean> {
    if (this.isEcho(collection, kind, id, data)) return false;
    if (kind === 'removed') {
      const c = removeCommandOf(collection, id);
      await this.invoke(c.cmd, c.args);
      return true;
    }
    const c = applyCommandOf(collection, recordOf(id, data));
    if (!c) return false;
    await this.invoke(c.cmd, c.args);
    return true;
  }

  // The local records of one collection, a page at a time: the ledger's rows
  // in pages of its own list (every row, however many), the purchases card
  // by card, the categories product by product, the rest in one list. Only
  // one page is held at a time.
  private async *localPages(collection: CloudCollection): AsyncGenerator<Rec[]> {
    if (collection === 'transactions') {
      for (let offset = 0; ; offset += this.pullPage) {
        const page = asList(await this.invoke('get_transactions', { limit: this.pullPage, offset }));
        yield page;
        if (page.length < this.pullPage) return;
      }
    }
    if (collection === 'card_transactions') {
      const cards = asList(await this.invoke('get_cards'));
      for (const card of cards) {
        yield asList(await this.invoke('get_card_transactions', { cardId: card.id, referenceMonth: null }));
      }
      return;
    }
    if (collection === 'categories') {
      for (const product of ['transactions', 'cards']) {
        yield asList(await this.invoke('get_categories_list', { product }));
      }
      return;
    }
    const list = LOCAL_LIST[collection];
    if (list) yield asList(await this.invoke(list));
  }

  // The documents of a collection that the sign-in pull applies: every one
  // another writer made, less those whose local record is newer or already
  // holds what they say. Local lists are read before anything of the
  // collection is applied; a list that fails leaves the documents it did not
  // reach to be applied, as documents without a local record are.
  private async newerDocuments(collection: CloudCollection, docs: StoredDocument[]): Promise<Set<string>> {
    const byId = new Map(docs.map((d) => [d.id, d]));
    const apply = new Set(docs.filter((d) => !isOwnWrite(collection, d.data, this.deviceId())).map((d) => d.id));
    try {
      for await (const page of this.localPages(collection)) {
        for (const rec of page) {
          const d = byId.get(String(rec.id));
          if (d && apply.has(d.id) && !this.isNewer(collection, d, rec)) apply.delete(d.id);
        }
      }
    } catch (e) {
      this.log.warn('hydrateLocalFromFirestore failed', { collection, error: e });
    }
    return apply;
  }

  // A document tells the local record something new unless applying it
  // would change nothing, or the record was written at or after the
  // document's time.
  private isNewer(collection: CloudCollection, doc: StoredDocument, local: Rec | undefined): boolean {
    if (!local) return true;
    if (holdsSameRecord(collection, recordOf(doc.id, doc.data), local)) return false;
    const stamp = local.updated_at ?? local.created_at;
    const localTime = stamp === undefined || stamp === null ? '' : String(stamp);
    const remoteTime = timeText(doc.data.updated_at);
    return localTime === '' || remoteTime === null || localTime < remoteTime;
  }

  // Brings the local database up to date at sign-in: every document another
  // writer made that is newer than its local record. Without a cloud copy
  // there is nothing to bring.
  async pullOnSignIn(uid: string): Promise<SignInPullCounts> {
    const counts: SignInPullCounts = { applied: 0, skipped: 0 };
    if (!this.cloud) return counts;
    for (const collection of SIGN_IN_ORDER) {
      let docs;
      try {
        docs = await this.store.getCollection(`users/${uid}/${collection}`);
      } catch (e) {
        this.log.warn('hydrateLocalFromFirestore failed', { collection, error: e });
        continue;
      }
      const apply = await this.newerDocuments(collection, docs);
      for (const d of receivingLegsFirst(collection, docs)) {
        if (!apply.has(d.id)) {
          counts.skipped += 1;
          continue;
        }
        try {
          if (await this.applyDocument(collection, 'modified', d.id, d.data)) counts.applied += 1;
        } catch (e) {
          // One refused document must not keep the rest from arriving.
          this.log.warn('hydrateLocalFromFirestore failed', { collection, id: d.id, error: e });
        }
      }
    }
    this.log.debug('[SignInPull] concluído', counts);
    return counts;
  }

  // A full upload of this device's records, when one runs, goes before the
  // start-up pull: the pull then finds them as this device wrote them, and
  // never puts an older copy from the cloud over a record that is being
  // uploaded (one changed while the switch was off, say).
  private startPeriod(uid: string, upload: Promise<{ complete: boolean }> | null): void {
    const period: Period = { uid, ended: false, seen: new Set(), stops: [], pull: Promise.resolve() };
    this.period = period;
    const uploaded = upload ? upload.then(noop, noop) : Promise.resolve();
    period.pull = uploaded.then(() => this.startupPull(period, upload === null));
    for (const collection of COLLECTIONS) {
      period.stops.push(
        this.store.onCollectionChanges(
          `users/${uid}/${collection}`,
          (changes) => {
            // Reports that arrive while the start-up pull runs wait for it,
            // so the documents it applied are not applied again. The changes
            // of one report then start together, receiving legs first.
            const ordered = receivingLegsFirst(collection, changes);
            void period.pull.then(() => {
              for (const change of ordered) void this.onRemoteChange(period, collection, change);
            });
          },
          (e) => {
            this.log.warn('Firestore listener failed', { collection, error: e });
            if (!period.ended) {
              this.failed = true;
              this.emit();
            }
          },
        ),
      );
    }
  }

  private endPeriod(): void {
    const period = this.period;
    if (!period) return;
    period.ended = true;
    period.stops.forEach((stop) => stop());
    this.period = null;
    // Echoes of removals arrive only while listening.
    this.ownRemovals.clear();
    this.pulling = false;
    this.emit();
  }

  // Settles when the current listening period's start-up pull has ended.
  pulled(): Promise<void> {
    return this.period?.pull ?? Promise.resolve();
  }

  private async onRemoteChange(period: Period, collection: CloudCollection, change: DocumentChange) {
    if (period.ended) return;
    if (change.kind === 'added' && period.seen.has(`${collection}:${change.id}`)) return;
    try {
      const applied = await this.applyDocument(collection, change.kind, change.id, change.data);
      if (applied && !period.ended) {
        this.markSyncedNow();
        this.announce(collection);
      }
    } catch (e) {
      this.log.warn('Firestore pull failed', { collection, id: change.id, error: e });
    }
  }

  // After a full upload its outcome stays shown: the pull is no proof that
  // the records reached the cloud.
  private async startupPull(period: Period, clearError: boolean): Promise<void> {
    if (period.ended) return;
    this.pulling = true;
    if (clearError) this.failed = false;
    this.emit();
    const changed = new Set<CloudCollection>();
    try {
      for (const collection of COLLECTIONS) {
        const docs = await this.store.getCollection(`users/${period.uid}/${collection}`);
        for (const d of receivingLegsFirst(collection, docs)) {
          if (period.ended) return;
          period.seen.add(`${collection}:${d.id}`);
          try {
            if (await this.applyDocument(collection, 'modified', d.id, d.data)) changed.add(collection);
          } catch (e) {
            // Applied again at the next start; the others go on.
            this.log.warn('Firestore pull failed', { collection, id: d.id, error: e });
          }
        }
      }
      if (period.ended) return;
      this.markSyncedNow();
      for (const collection of COLLECTIONS) if (changed.has(collection)) this.announce(collection);
    } catch (e) {
      this.log.warn('Firestore startup pull failed', e);
      if (!period.ended) this.failed = true;
    } finally {
      if (!period.ended) {
        this.pulling = false;
        this.emit();
      }
    }
  }
}
