import { describe, expect, it } from 'vitest';
import { createFakeBridge } from '../../test/fakeBridge';
import type { Handler } from '../../test/fakeBridge';
import { createLocalStore } from '../local/localStore';
import type { AuthUser, CloudStore } from '../types';
import type { KeyValueStore } from './deviceId';
import { LAST_SYNCED_KEY, NO_CLOUD_TEXT, SyncEngine, syncDoneKey } from './engine';
import type { SyncEngineOptions } from './engine';

const NOW = new Date('2026-03-10T15:00:00.000Z');
const ANA: AuthUser = { uid: 'u1', email: 'ana@exemplo.com.br', displayName: 'Ana', photoURL: null };
const ROOT = 'users/u1';

function memoryStorage(): KeyValueStore & { map: Map<string, string> } {
  const map = new Map<string, string>();
  return { map, get: (k) => map.get(k) ?? null, set: (k, v) => void map.set(k, v), remove: (k) => void map.delete(k) };
}

const emptyLists: Record<string, Handler> = {
  get_accounts: () => [],
  get_transactions: () => [],
  get_cards: () => [],
  get_all_card_invoices: () => [],
  get_all_card_transactions: () => [],
  get_card_transactions: () => [],
  get_categories_list: () => [],
  get_all_invoice_payments: () => [],
};
const applied: Record<string, Handler> = Object.fromEntries(
  [
    'upsert_account',
    'upsert_transaction',
    'upsert_invoice_payment',
    'apply_synced_card',
    'apply_synced_card_invoice',
    'apply_synced_card_transaction',
    'apply_synced_category',
    'apply_synced_delete',
    'delete_invoice_payment',
  ].map((c) => [c, () => null]),
);

function setup(
  handlers: Record<string, Handler> = {},
  store: CloudStore = createLocalStore(() => NOW),
  options: Partial<SyncEngineOptions> = {},
) {
  const bridge = createFakeBridge({ ...emptyLists, ...applied, ...handlers });
  const storage = memoryStorage();
  storage.set('morva_device_id', 'device-a');
  const announced: string[] = [];
  const logged: string[] = [];
  const note = (m: string) => void logged.push(m);
  const engine = new SyncEngine({
    store,
    invoke: (cmd, args) => bridge.invoke(cmd, args),
    storage,
    now: () => NOW,
    announce: (c) => void announced.push(c),
    log: { debug: note, info: note, warn: note, error: note },
    toggleTimeoutMs: 50,
    ...options,
  });
  return { engine, bridge, storage, store, announced, logged };
}

const tick = () => new Promise((r) => setTimeout(r, 0));
async function enabledEngine(handlers: Record<string, Handler> = {}) {
  const t = setup(handlers);
  await t.store.setDocument(ROOT, { syncEnabled: true });
  t.storage.set(syncDoneKey('u1'), '1');
  t.engine.setUser(ANA);
  await t.engine.switchRead;
  await t.engine.pulled();
  return t;
}

describe('uploads and removals', () => {
  it('write nothing without a user or with the switch off', async () => {
    const t = setup();
    await t.engine.upload('accounts', 'a1', { id: 'a1', name: 'Conta' });
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    await t.engine.upload('accounts', 'a1', { id: 'a1', name: 'Conta' });
    expect(await t.store.getCollection(`${ROOT}/accounts`)).toEqual([]);
    // The first sight of a user creates the user document, switch off.
    expect(await t.store.getDocument(ROOT)).toMatchObject({
      uid: 'u1',
      email: 'ana@exemplo.com.br',
      syncEnabled: false,
      firstAccess: true,
      termsAcceptedAt: null,
    });
  });

  it('write the collection document with the sync stamps and mark the time', async () => {
    const t = await enabledEngine();
    await t.engine.upload('transactions', 't1', { id: 't1', transaction_type: 'income', amount_cents: 100 });
    expect(await t.store.getDocument(`${ROOT}/transactions/t1`)).toMatchObject({
      id: 't1',
      type: 'income',
      transaction_type: 'income',
      amount_cents: 100,
      _localId: 't1',
      _deviceId: 'device-a',
      _syncedAt: NOW.toISOString(),
    });
    expect(t.engine.syncState()).toMatchObject({ syncStatus: 'idle', lastSyncedAt: NOW.toISOString() });
    expect(t.storage.get(LAST_SYNCED_KEY)).toBe(NOW.toISOString());
    expect([t.engine.syncStatus(), t.engine.lastSyncedAt()]).toEqual(['idle', NOW]);

    await t.engine.remove('transactions', 't1');
    expect(await t.store.getDocument(`${ROOT}/transactions/t1`)).toBeNull();
  });

  it('a failed write shows as an error until a later round succeeds, and never reaches the caller', async () => {
    const t = await enabledEngine();
    const store = t.store as ReturnType<typeof createLocalStore>;
    store.setFailure('Serviço indisponível');
    const states: string[] = [];
    t.engine.subscribeSync((s) => states.push(s.syncStatus));
    await expect(t.engine.upload('accounts', 'a1', { id: 'a1' })).resolves.toBeUndefined();
    await expect(t.engine.remove('accounts', 'a1')).resolves.toBeUndefined();
    expect(t.engine.syncState().syncStatus).toBe('error');
    expect(t.logged).toEqual(
      expect.arrayContaining(['Sync upsert failed', 'Firestore upsert failed', 'Sync delete failed', 'Firestore delete failed']),
    );
    store.setFailure(null);
    await t.engine.upload('accounts', 'a1', { id: 'a1' });
    expect(t.engine.syncState().syncStatus).toBe('idle');
    expect(states).toEqual(['syncing', 'error', 'syncing', 'error', 'syncing', 'idle']);
  });
});

describe('the full upload', () => {
  const rows = (n: number, prefix: string) => Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i}` }));
  const ledger = rows(450, 't');

  it('reads transactions in pages of 200, uploads in groups of 25, and runs once per user and device', async () => {
    const t = setup({
      get_accounts: () => rows(2, 'a'),
      get_transactions: (a) => ledger.slice(Number(a.offset), Number(a.offset) + Number(a.limit)),
      get_categories_list: (a) => [{ id: 'cat-other', product: a.product }],
      get_all_invoice_payments: () => [{ id: 'ip1', invoice_id: 'i1', account_id: 'a0', amount_cents: 5 }],
    });
    let running = 0;
    let most = 0;
    const set = t.store.setDocument.bind(t.store);
    t.store.setDocument = async (path, data, options) => {
      running += 1;
      most = Math.max(most, running);
      await tick();
      await set(path, data, options);
      running -= 1;
    };
    t.engine.setUser(ANA);
    await t.engine.switchRead;

    expect(await t.engine.setSyncEnabled(true)).toBe('Sincronizado: 2 contas, 450 transacoes.');
    // The start-up pull follows the upload.
    await t.engine.pulled();
    expect(t.bridge.calls.filter((c) => c.cmd === 'get_transactions').map((c) => c.args)).toEqual([
      { limit: 200, offset: 0 },
      { limit: 200, offset: 200 },
      { limit: 200, offset: 400 },
      { limit: 200, offset: 600 },
    ]);
    expect(most).toBe(25);
    expect(await t.store.getCollection(`${ROOT}/transactions`)).toHaveLength(450);
    expect(await t.store.getCollection(`${ROOT}/categories`)).toHaveLength(1);
    expect((await t.store.getDocument(`${ROOT}/invoice_payments/ip1`))?.updated_at).toBe(NOW.toISOString());
    expect(await t.store.getDocument(ROOT)).toMatchObject({ syncEnabled: true, updatedAt: NOW.toISOString() });
    expect(t.storage.get(syncDoneKey('u1'))).toBe('1');
    expect(t.engine.syncState()).toMatchObject({ syncEnabled: true, syncStatus: 'idle', lastSyncedAt: NOW.toISOString() });

    // Done for this device: a restart with the switch on uploads nothing.
    expect((await t.engine.fullUpload('u1')).counts.accounts).toBe(0);
    expect(t.bridge.count('get_accounts')).toBe(1);

    // Off, then on again: everything once more.
    expect(await t.engine.setSyncEnabled(false)).toBe('Sincronizacao desativada.');
    expect(t.storage.get(syncDoneKey('u1'))).toBeNull();
    await t.engine.setSyncEnabled(true);
    expect(t.bridge.count('get_accounts')).toBe(2);
  });

  it('a list that fails leaves the upload to be repeated and shows the error', async () => {
    const t = setup({
      get_accounts: () => rows(1, 'a'),
      get_cards: () => {
        throw 'database is locked';
      },
    });
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    await t.engine.setSyncEnabled(true);
    await t.engine.pulled();
    expect(t.storage.get(syncDoneKey('u1'))).toBeNull();
    expect(t.logged).toContain('[InitialSync] falhou — será retentado na próxima sessão');
    expect(t.engine.syncState()).toMatchObject({ syncStatus: 'error', lastSyncedAt: NOW.toISOString() });
    expect(await t.store.getCollection(`${ROOT}/accounts`)).toHaveLength(1);
  });

  it('one failed document among many leaves the error showing after the last group', async () => {
    const base = createLocalStore(() => NOW);
    const flaky: CloudStore = {
      ...base,
      setDocument: (path, data, o) =>
        path.endsWith('/transactions/t3') ? Promise.reject('quota') : base.setDocument(path, data, o),
    };
    const t = setup({ get_transactions: (a) => (a.offset === 0 ? rows(60, 't') : []) }, flaky);
    const seen: string[] = [];
    t.engine.subscribeSync((st) => seen.push(st.syncStatus));
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    await t.engine.setSyncEnabled(true);
    await t.engine.pulled();
    expect(await t.store.getCollection(`${ROOT}/transactions`)).toHaveLength(59);
    expect(t.engine.syncState().syncStatus).toBe('error');
    // No "Sincronizado" between the groups either.
    expect(seen.slice(seen.indexOf('syncing'))).not.toContain('idle');
  });

  it('turning the switch on uploads first, so the pull puts no older copy over a local record', async () => {
    const t = setup({ get_accounts: () => [{ id: 'a1', name: 'Nome novo' }] });
    await t.store.setDocument(`${ROOT}/accounts/a1`, { id: 'a1', name: 'Nome antigo', _deviceId: 'device-b' });
    await t.store.setDocument(`${ROOT}/accounts/a2`, { id: 'a2', name: 'Outra', _deviceId: 'device-b' });
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    await t.engine.setSyncEnabled(true);
    await t.engine.pulled();
    await tick();
    expect(t.bridge.calls.filter((c) => c.cmd === 'upsert_account').map((c) => (c.args.payload as { id: string }).id)).toEqual(['a2']);
    expect(await t.store.getDocument(`${ROOT}/accounts/a1`)).toMatchObject({ name: 'Nome novo', _deviceId: 'device-a' });
  });

  it('an empty device gets its own notice', async () => {
    const t = setup();
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    expect(await t.engine.setSyncEnabled(true)).toBe('Sincronizacao ativada - nenhum dado local encontrado.');
  });

  it('a switch that cannot be saved in time goes back with the timeout notice', async () => {
    const base = createLocalStore(() => NOW);
    // The switch's own write never comes back.
    const switchWrite = (path: string, data: Record<string, unknown>) =>
      path === ROOT && Object.keys(data).join() === 'syncEnabled';
    const stuck: CloudStore = {
      ...base,
      setDocument: (path, data, o) =>
        switchWrite(path, data) ? new Promise(() => undefined) : base.setDocument(path, data, o),
    };
    const t = setup({}, stuck);
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    await expect(t.engine.setSyncEnabled(true)).rejects.toThrow('Tempo limite ao salvar preferencia de sincronizacao.');
    expect(t.engine.syncState()).toMatchObject({ syncEnabled: false, saving: false });
    expect(t.logged).toContain('Sync toggle failed');
  });
});

describe('documents of other devices', () => {
  it('the start-up pull applies them in order, receiving legs first, and announces each collection once', async () => {
    const t = setup();
    const put = (c: string, id: string, data: Record<string, unknown>) =>
      t.store.setDocument(`${ROOT}/${c}/${id}`, { _deviceId: 'device-b', ...data });
    await put('transactions', 's1', { type: 'transfer', transfer_role: 'out', transfer_link_id: 'L' });
    await put('transactions', 'r1', { type: 'transfer', transfer_role: 'in', transfer_link_id: 'L' });
    await put('transactions', 'mine', { type: 'income', _deviceId: 'device-a' });
    await put('accounts', 'a1', { name: 'Conta' });
    await put('invoice_payments', 'ip1', { invoice_id: 'i1' });
    await t.store.setDocument(ROOT, { syncEnabled: true });
    t.storage.set(syncDoneKey('u1'), '1');
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    await t.engine.pulled();
    const applies = t.bridge.calls.filter((c) => c.cmd.startsWith('upsert_'));
    expect(applies.map((c) => [c.cmd, (c.args.payload as { id: string }).id])).toEqual([
      ['upsert_account', 'a1'],
      ['upsert_transaction', 'r1'],
      ['upsert_transaction', 's1'],
      ['upsert_invoice_payment', 'ip1'],
    ]);
    expect(t.announced).toEqual(['accounts', 'transactions', 'invoice_payments']);

    // The listeners' first reports hold the same documents as "added": seen.
    await tick();
    expect(t.bridge.calls.filter((c) => c.cmd.startsWith('upsert_'))).toHaveLength(4);

    // Then each change made elsewhere is applied and announced; what this
    // device wrote or removed itself comes back as an echo and is not.
    await put('accounts', 'a1', { name: 'Conta nova' });
    await t.engine.upload('cards', 'c1', { id: 'c1', name: 'Visa' });
    await t.engine.remove('cards', 'c1');
    await t.engine.upload('cards', 'c2', { id: 'c2', name: 'Elo' });
    await tick();
    expect(t.bridge.count('apply_synced_card')).toBe(0);
    expect(t.bridge.count('apply_synced_delete')).toBe(0);
    // This device's document, changed and then removed by another writer
    // that left its stamp in place, and a removal made elsewhere.
    await t.store.setDocument(`${ROOT}/cards/c2`, { name: 'Elo Mais' }, { merge: true });
    await t.store.deleteDocument(`${ROOT}/cards/c2`);
    await t.store.deleteDocument(`${ROOT}/invoice_payments/ip1`);
    await tick();
    expect(t.bridge.calls.slice(-4)).toEqual([
      { cmd: 'upsert_account', args: { payload: expect.objectContaining({ id: 'a1', name: 'Conta nova' }) } },
      { cmd: 'apply_synced_card', args: { input: expect.objectContaining({ id: 'c2', name: 'Elo Mais' }) } },
      { cmd: 'apply_synced_delete', args: { collection: 'cards', id: 'c2' } },
      { cmd: 'delete_invoice_payment', args: { id: 'ip1' } },
    ]);
    expect(t.announced.slice(3)).toEqual(['accounts', 'cards', 'cards', 'invoice_payments']);

    // Signed out: the listeners are gone.
    t.engine.setUser(null);
    await put('accounts', 'a2', { name: 'Outra' });
    await tick();
    expect(t.bridge.count('upsert_account')).toBe(2);
  });

  it('an unreachable cloud at the start of listening shows as an error, not as synced', async () => {
    const t = setup();
    await t.store.setDocument(ROOT, { syncEnabled: true });
    t.storage.set(syncDoneKey('u1'), '1');
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    (t.store as ReturnType<typeof createLocalStore>).setFailure('offline');
    t.engine.setUser(null);
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    await t.engine.pulled();
    await tick();
    expect(t.engine.syncState()).toMatchObject({ syncEnabled: false });
    expect(t.logged).toContain('Firestore sync flag read failed');

    // Read while reachable; the pull and the listeners then fail.
    const u = setup();
    await u.store.setDocument(ROOT, { syncEnabled: true });
    u.storage.set(syncDoneKey('u1'), '1');
    const get = u.store.getDocument.bind(u.store);
    u.store.getDocument = async (path) => {
      const doc = await get(path);
      (u.store as ReturnType<typeof createLocalStore>).setFailure('offline');
      return doc;
    };
    u.engine.setUser(ANA);
    await u.engine.switchRead;
    await u.engine.pulled();
    await tick();
    expect(u.engine.syncState()).toMatchObject({ syncEnabled: true, syncStatus: 'error', lastSyncedAt: null });
    expect(u.logged).toEqual(expect.arrayContaining(['Firestore startup pull failed', 'Firestore listener failed']));
    expect(u.announced).toEqual([]);
  });

  it('a document the backend refuses does not hold back the others', async () => {
    const t = setup({
      upsert_account: (a) => {
        if ((a.payload as { id: string }).id === 'bad') throw 'Valor acima do limite permitido';
        return null;
      },
    });
    await t.store.setDocument(`${ROOT}/accounts/bad`, { name: 'X', _deviceId: 'b' });
    await t.store.setDocument(`${ROOT}/accounts/good`, { name: 'Y', _deviceId: 'b' });
    await t.store.setDocument(`${ROOT}/cards/c1`, { name: 'Visa', _deviceId: 'b' });
    await t.engine.pullOnSignIn('u1');
    expect(t.bridge.count('upsert_account')).toBe(2);
    expect(t.bridge.count('apply_synced_card')).toBe(1);
    expect(t.logged).toContain('hydrateLocalFromFirestore failed');
  });

  it('while listening, a refused document is skipped and logged, and the pull and later changes go on', async () => {
    const refuse: Handler = (a) => {
      if ((a.payload as { id: string }).id.startsWith('bad')) throw 'Data inválida';
      return null;
    };
    const t = setup({ upsert_transaction: refuse });
    await t.store.setDocument(ROOT, { syncEnabled: true });
    t.storage.set(syncDoneKey('u1'), '1');
    await t.store.setDocument(`${ROOT}/transactions/bad1`, { date: '2026-02-31', _deviceId: 'b' });
    await t.store.setDocument(`${ROOT}/transactions/t1`, { date: '2026-03-01', _deviceId: 'b' });
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    await t.engine.pulled();
    await t.store.setDocument(`${ROOT}/transactions/bad2`, { date: '', _deviceId: 'b' });
    await t.store.setDocument(`${ROOT}/transactions/t2`, { date: '2026-03-02', _deviceId: 'b' });
    await tick();
    await tick();
    const ids = t.bridge.calls
      .filter((c) => c.cmd === 'upsert_transaction')
      .map((c) => (c.args.payload as { id: string }).id);
    expect(ids).toEqual(expect.arrayContaining(['bad1', 't1', 'bad2', 't2']));
    expect(t.logged.filter((m) => m === 'Firestore pull failed')).toHaveLength(2);
    expect(t.engine.syncState().syncStatus).not.toBe('error');
    expect(t.announced).toContain('transactions');
  });

  it('the sign-in pull applies only documents newer than their local records', async () => {
    const t = setup({
      get_accounts: () => [
        { id: 'newer', name: 'Conta', updated_at: '2026-03-10T00:00:00Z' },
        { id: 'same-time', name: 'Conta', updated_at: '2026-02-01T00:00:00Z' },
        { id: 'untimed', name: 'Conta', updated_at: null, created_at: null },
        { id: 'older', name: 'Conta', created_at: '2026-01-01T00:00:00Z' },
        // Only the stamps and the balance differ: nothing new to apply.
        { id: 'same', name: 'Conta', type: 'checking', balance_cents: 500, updated_at: '2026-01-01T00:00:00Z' },
      ],
      get_cards: () => [
        { id: 'c-same', name: 'Visa', brand: 'visa', closing_day: 5, due_day: 12, credit_limit_cents: 1000, current_invoice_total_cents: 10 },
        { id: 'c-changed', name: 'Visa', brand: 'visa', closing_day: 5, due_day: 12, credit_limit_cents: 1000 },
      ],
      get_categories_list: (a) => (a.product === 'cards' ? [{ id: 'k1', name: 'Mercado', type: 'expense', color: '#111', icon: 'circle', product: 'cards' }] : []),
      get_transactions: () => {
        throw 'falhou';
      },
    });
    const doc = (c: string, id: string, data: Record<string, unknown>) =>
      t.store.setDocument(`${ROOT}/${c}/${id}`, { _deviceId: 'b', ...data });
    await doc('accounts', 'newer', { name: 'Conta B', updated_at: '2026-02-01T00:00:00Z' });
    await doc('accounts', 'same-time', { name: 'Conta B', updated_at: '2026-02-01T00:00:00Z' });
    await doc('accounts', 'untimed', { name: 'Conta B', updated_at: '2026-02-01T00:00:00Z' });
    await doc('accounts', 'older', { name: 'Conta B', updated_at: '2026-02-01T00:00:00Z' });
    await doc('accounts', 'same', { name: 'Conta', type: 'checking', balance_cents: 900, updated_at: '2026-03-01T00:00:00Z' });
    await doc('accounts', 'no-time', {});
    await doc('cards', 'c-same', { name: 'Visa', brand: 'visa', closing_day: 5, due_day: 12, credit_limit_cents: 1000, current_invoice_total_cents: 99 });
    await doc('cards', 'c-changed', { name: 'Visa', brand: 'visa', closing_day: 7, due_day: 12, credit_limit_cents: 1000 });
    await doc('categories', 'k1', { name: 'Mercado', type: 'expense', color: '#111', icon: 'circle', product: 'cards' });
    await doc('transactions', 't1', { updated_at: '2000-01-01' });
    expect(await t.engine.pullOnSignIn('u1')).toEqual({ applied: 5, skipped: 5 });
    const ids = t.bridge.calls
      .filter((c) => c.cmd.startsWith('upsert_') || c.cmd.startsWith('apply_'))
      .map((c) => ((c.args.payload ?? c.args.input) as { id: string }).id);
    // The failed transaction list leaves no index: its document applies.
    expect(ids).toEqual(['untimed', 'older', 'no-time', 'c-changed', 't1']);
    expect(t.announced).toEqual([]);
    expect(t.engine.syncState().lastSyncedAt).toBeNull();
  });

  it('the sign-in pull reads every row of a ledger larger than its page, one page at a time', async () => {
    // 35 local rows read 10 at a time stand for a ledger beyond any one read.
    const ledger = Array.from({ length: 35 }, (_, i) => ({
      id: `t${i}`,
      account_id: 'a1',
      type: 'expense',
      amount_cents: 100 + i,
      description: 'Mercado',
      category: 'cat-food',
      date: '2026-03-01',
      created_at: '2026-03-05T00:00:00Z',
    }));
    const purchases: Record<string, Record<string, unknown>[]> = {
      k1: [{ id: 'p1', card_id: 'k1', description: 'Livro', amount_cents: 900, date: '2026-03-02', created_at: '2026-03-05T00:00:00Z' }],
      k2: [{ id: 'p2', card_id: 'k2', description: 'Cinema', amount_cents: 500, date: '2026-03-02', created_at: '2026-03-05T00:00:00Z' }],
    };
    const t = setup(
      {
        get_transactions: (a) => ledger.slice(Number(a.offset), Number(a.offset) + Number(a.limit)),
        get_cards: () => [{ id: 'k1' }, { id: 'k2' }],
        get_card_transactions: (a) => purchases[String(a.cardId)] ?? [],
      },
      undefined,
      { pullPage: 10 },
    );
    const doc = (c: string, id: string, data: Record<string, unknown>) =>
      t.store.setDocument(`${ROOT}/${c}/${id}`, { _deviceId: 'b', ...data });
    // Older copies of the first row and of one in the last page stay out; a
    // newer one in the middle and a row the ledger lacks come in.
    for (const [id, updated] of [['t0', '2026-03-01'], ['t33', '2026-03-01'], ['t20', '2026-03-09'], ['t99', '2026-03-01']])
      await doc('transactions', id, { description: 'Outra', amount_cents: 1, date: '2026-03-01', updated_at: updated });
    await doc('card_transactions', 'p2', { description: 'Teatro', updated_at: '2026-03-01' });
    await doc('card_transactions', 'p3', { description: 'Novo', updated_at: '2026-03-01' });

    expect(await t.engine.pullOnSignIn('u1')).toEqual({ applied: 3, skipped: 3 });
    const applied = t.bridge.calls
      .filter((c) => c.cmd === 'upsert_transaction' || c.cmd === 'apply_synced_card_transaction')
      .map((c) => ((c.args.payload ?? c.args.input) as { id: string }).id);
    expect(applied).toEqual(['p3', 't20', 't99']);
    expect(t.bridge.calls.filter((c) => c.cmd === 'get_transactions').map((c) => c.args)).toEqual(
      [0, 10, 20, 30].map((offset) => ({ limit: 10, offset })),
    );
    expect(t.bridge.count('get_all_card_transactions')).toBe(0);
  });

  it('a switch that is on over an empty cloud copy is noticed and changes nothing', async () => {
    const cases = [
      { on: true, cloudAccount: false, noticed: true },
      { on: true, cloudAccount: true, noticed: false },
      { on: false, cloudAccount: false, noticed: false },
    ];
    for (const c of cases) {
      const t = setup({ get_accounts: () => [{ id: 'a0' }] });
      await t.store.setDocument(ROOT, { syncEnabled: c.on });
      if (c.cloudAccount) await t.store.setDocument(`${ROOT}/accounts/a1`, { id: 'a1', _deviceId: 'device-a' });
      t.storage.set(syncDoneKey('u1'), '1');
      t.engine.setUser(ANA);
      await t.engine.switchRead;
      await t.engine.pulled();
      expect(t.logged.includes('Firestore empty — sync flag reset'), JSON.stringify(c)).toBe(c.noticed);
      // This device's finished upload stands: nothing is uploaded again.
      expect(t.storage.get(syncDoneKey('u1'))).toBe('1');
      expect(t.bridge.count('get_accounts')).toBe(0);
      expect(t.engine.syncState().syncEnabled).toBe(c.on);
    }
  });

  it('a late read of the switch for a user who already left is dropped', async () => {
    const t = setup();
    await t.store.setDocument(ROOT, { syncEnabled: true });
    t.engine.setUser(ANA);
    const first = t.engine.switchRead;
    t.engine.setUser({ ...ANA, uid: 'u2' });
    await first;
    await t.engine.switchRead;
    expect(t.engine.syncState().syncEnabled).toBe(false);
    expect(await t.store.getDocument('users/u2')).toMatchObject({ uid: 'u2', syncEnabled: false });
  });
});

describe('without a cloud copy', () => {
  it('keeps the switch off and pulls nothing, until a stand-in cloud is configured', async () => {
    const store = createLocalStore(() => NOW);
    // Left by an earlier session.
    await store.setDocument(ROOT, { syncEnabled: true });
    await store.setDocument(`${ROOT}/accounts/a1`, { name: 'Conta', _deviceId: 'b' });
    const t = setup({}, store, { cloud: false });
    t.storage.set(syncDoneKey('u1'), '1');
    t.engine.setUser(ANA);
    await t.engine.switchRead;
    expect(t.engine.syncState()).toMatchObject({ cloud: false, syncEnabled: false });
    await expect(t.engine.setSyncEnabled(true)).rejects.toThrow(NO_CLOUD_TEXT);
    expect(await t.engine.pullOnSignIn('u1')).toEqual({ applied: 0, skipped: 0 });
    await t.engine.upload('accounts', 'a2', { id: 'a2', name: 'Outra' });
    expect(t.bridge.calls).toEqual([]);
    expect(await store.getDocument(`${ROOT}/accounts/a2`)).toBeNull();

    t.engine.setCloudConfigured(true);
    await t.engine.switchRead;
    await t.engine.pulled();
    expect(t.engine.syncState()).toMatchObject({ cloud: true, syncEnabled: true });
    expect(t.bridge.count('upsert_account')).toBe(1);
  });
});
