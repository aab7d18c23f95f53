// Two devices of one user: two real backends (morva-exec on two data
// folders) and two sync engines sharing one in-memory cloud copy.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createLocalStore } from '../src/services/local/localStore';
import type { AuthUser } from '../src/services/types';
import type { KeyValueStore } from '../src/services/sync/deviceId';
import { SyncEngine, syncDoneKey } from '../src/services/sync/engine';
import { startBackend } from './execBridge';
import type { ExecBackend } from './execBridge';

const NOW = '2026-03-10T15:00:00Z';
const ANA: AuthUser = { uid: 'u-ana', email: 'ana@exemplo.com.br', displayName: 'Ana Souza', photoURL: null };

type Rec = Record<string, unknown>;

function memoryStorage(): KeyValueStore & { map: Map<string, string> } {
  const map = new Map<string, string>();
  return {
    map,
    get: (k) => map.get(k) ?? null,
    set: (k, v) => void map.set(k, v),
    remove: (k) => void map.delete(k),
  };
}

interface Device {
  backend: ExecBackend;
  engine: SyncEngine;
  storage: ReturnType<typeof memoryStorage>;
  announced: string[];
  problems: unknown[];
}

const store = createLocalStore(() => new Date(NOW));

function device(): Device {
  const backend = startBackend(NOW);
  const storage = memoryStorage();
  const announced: string[] = [];
  const problems: unknown[] = [];
  const quiet = () => undefined;
  const engine = new SyncEngine({
    store,
    invoke: backend.invoke,
    storage,
    announce: (c) => void announced.push(c),
    log: { debug: quiet, info: quiet, warn: (m, d) => void problems.push([m, d]), error: (m, d) => void problems.push([m, d]) },
  });
  return { backend, engine, storage, announced, problems };
}

const pick = (r: Rec, keys: string[]) => Object.fromEntries(keys.map((k) => [k, r[k] ?? null]));
const byId = (a: Rec, b: Rec) => String(a.id).localeCompare(String(b.id));

// What both devices must agree on: ids, amounts, links and balances.
async function ledger(b: ExecBackend) {
  const list = async (cmd: string, args: Rec, keys: string[]) =>
    ((await b.invoke<Rec[]>(cmd, args)) ?? []).map((r) => pick(r, keys)).sort(byId);
  return {
    accounts: await list('get_accounts', {}, ['id', 'name', 'type', 'balance_cents', 'is_active', 'bank_slug']),
    transactions: await list('get_transactions', { limit: 100000 }, [
      'id',
      'account_id',
      'transaction_type',
      'amount_cents',
      'date',
      'description',
      'category',
      'status',
      'transfer_link_id',
      'transfer_role',
      'transfer_destination_account_id',
      'recurrence_group_id',
      'recurrence_current',
      'recurrence_count',
      'notes',
    ]),
    cards: await list('get_cards', {}, [
      'id',
      'name',
      'last_four',
      'closing_day',
      'due_day',
      'credit_limit_cents',
      'linked_account_id',
      'credit_card_account_id',
    ]),
    invoices: await list('get_all_card_invoices', {}, ['id', 'card_id', 'reference_month', 'total_cents', 'status', 'due_date']),
    purchases: await list('get_all_card_transactions', {}, [
      'id',
      'card_id',
      'invoice_id',
      'amount_cents',
      'description',
      'category',
      'installment_current',
      'installment_total',
      'installment_group_id',
    ]),
    payments: await list('get_all_invoice_payments', {}, ['id', 'invoice_id', 'account_id', 'amount_cents', 'transaction_id', 'is_paid']),
    categories: [
      ...(await list('get_categories_list', { product: 'transactions' }, ['id', 'name', 'type', 'product'])),
      ...(await list('get_categories_list', { product: 'cards' }, ['id', 'name', 'type', 'product'])),
    ],
  };
}

// Listener applies run on their own; wait until a condition holds.
async function until(check: () => Promise<boolean>, what: string, ms = 20000): Promise<void> {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

async function sameLedgers(a: Device, b: Device, what: string) {
  let last: [unknown, unknown] = [null, null];
  try {
    await until(async () => {
      last = [await ledger(a.backend), await ledger(b.backend)];
      return JSON.stringify(last[0]) === JSON.stringify(last[1]);
    }, what);
  } catch {
    expect(last[1], what).toEqual(last[0]);
  }
  return last[0] as Awaited<ReturnType<typeof ledger>>;
}

const docs = (collection: string) => store.getCollection(`users/${ANA.uid}/${collection}`);

describe('two devices sharing one cloud copy', () => {
  let A: Device;
  let B: Device;
  const ids: Record<string, string> = {};

  beforeAll(async () => {
    A = device();
    B = device();
    const a = A.backend.invoke;
    const corrente = await a<Rec>('create_account', {
      input: { name: 'Conta Corrente', type: 'checking', balance_cents: 150000, color: '#22c55e', bank_slug: 'nubank' },
    });
    const poupanca = await a<Rec>('create_account', { input: { name: 'Poupança', type: 'savings', balance_cents: 0, color: '#0ea5e9' } });
    ids.corrente = String(corrente.id);
    ids.poupanca = String(poupanca.id);
    const padaria = await a<Rec>('create_category', {
      input: { name: 'Padaria', color: '#aa0000', type: 'expense', product: 'transactions' },
    });
    ids.padaria = String(padaria.id);
    const salary = await a<Rec>('create_transaction', {
      input: {
        account_id: ids.corrente,
        transaction_type: 'income',
        amount_cents: 520000,
        description: 'Salário',
        category: 'cat-salary',
        date: '2026-03-05',
      },
    });
    ids.salary = String(salary.id);
    const transfer = await a<Rec>('create_transaction', {
      input: {
        account_id: ids.corrente,
        transaction_type: 'transfer',
        amount_cents: 30000,
        description: 'Reserva',
        category: 'cat-other',
        date: '2026-03-06',
        transfer_destination_account_id: ids.poupanca,
      },
    });
    ids.transfer = String(transfer.id);
    await a('create_transaction', {
      input: {
        account_id: ids.corrente,
        transaction_type: 'expense',
        amount_cents: 1250,
        description: 'Pão francês',
        category: ids.padaria,
        date: '2026-03-07',
      },
    });
    await a('create_transaction_recurrent', {
      input: {
        account_id: ids.corrente,
        category_id: 'cat-housing',
        type: 'expense',
        amount: 1800.5,
        date: '2026-03-10',
        description: 'Aluguel',
        recurrence_type: 'fixed',
        recurrence_frequency: 'monthly',
        recurrence_count: 3,
      },
    });
    const card = await a<Rec>('create_card', {
      input: {
        name: 'Visa Platinum',
        last_four: '4321',
        brand: 'visa',
        color: '#123456',
        credit_limit_cents: 800000,
        closing_day: 25,
        due_day: 5,
        linked_account_id: ids.corrente,
      },
    });
    ids.card = String(card.id);
    await a('create_card_transaction', {
      input: { card_id: ids.card, description: 'Geladeira', category: 'Casa', amount_cents: 300000, date: '2026-03-02', installment_total: 3 },
    });
    await a('create_card_transaction', {
      input: { card_id: ids.card, description: 'Mercado', category: 'Mercado', amount_cents: 45678, date: '2026-03-03' },
    });
    const purchases = await a<Rec[]>('get_all_card_transactions');
    ids.market = String(purchases.find((p) => p.description === 'Mercado')!.id);
    const invoices = await a<Rec[]>('get_card_invoices', { cardId: ids.card });
    const march = invoices.find((i) => i.reference_month === '2026-03');
    expect(march).toBeDefined();
    ids.invoice = String(march!.id);
    await a('close_invoice', { invoiceId: ids.invoice });
    await a('pay_invoice', { input: { invoice_id: ids.invoice, account_id: ids.corrente, amount_cents: 10000 } });
    await a('create_invoice_payment', {
      invoiceId: ids.invoice,
      accountId: ids.corrente,
      amountCents: 20000,
      date: '2026-03-08',
    });
  });

  afterAll(async () => {
    await Promise.all([A?.backend.close(), B?.backend.close()]);
  });

  it('turning the switch on uploads every record of device A once', async () => {
    A.engine.setUser(ANA);
    await A.engine.switchRead;
    expect(A.engine.syncState().syncEnabled).toBe(false);
    expect(await store.getDocument(`users/${ANA.uid}`)).toMatchObject({ uid: ANA.uid, syncEnabled: false });

    const notice = await A.engine.setSyncEnabled(true);
    const local = await ledger(A.backend);
    expect(notice).toBe(`Sincronizado: ${local.accounts.length} contas, ${local.transactions.length} transacoes.`);
    expect(A.storage.map.get(syncDoneKey(ANA.uid))).toBe('1');
    expect(A.engine.syncState()).toMatchObject({ syncEnabled: true, syncStatus: 'idle' });
    expect(A.engine.syncState().lastSyncedAt).not.toBeNull();

    const counts = {
      accounts: local.accounts.length,
      transactions: local.transactions.length,
      cards: local.cards.length,
      card_invoices: local.invoices.length,
      card_transactions: local.purchases.length,
      invoice_payments: local.payments.length,
    };
    for (const [collection, n] of Object.entries(counts)) {
      const stored = await docs(collection);
      expect(stored, collection).toHaveLength(n);
      for (const d of stored) {
        expect(d.data, `${collection}/${d.id}`).toMatchObject({ _localId: d.id, _deviceId: A.engine.deviceId() });
      }
    }
    expect(counts.transactions).toBeGreaterThanOrEqual(11); // opening, salary, 2 transfer legs, bread, 3 rents, 2 payments' pairs
    expect(counts.invoice_payments).toBe(1);
    const payment = (await docs('invoice_payments'))[0].data;
    expect(payment).not.toHaveProperty('id');
    expect(payment).toMatchObject({ invoice_id: ids.invoice, account_id: ids.corrente, amount_cents: 10000 });
  });

  it('the sign-in pull brings everything to device B with the same ids, links and balances', async () => {
    await B.engine.pullOnSignIn(ANA.uid);
    const pulled = await sameLedgers(A, B, 'device B to match device A');
    expect(pulled.transactions.filter((t) => t.transfer_link_id && t.transfer_role === 'in')).not.toHaveLength(0);
    expect(new Set(pulled.transactions.filter((t) => t.description === 'Aluguel').map((t) => t.recurrence_group_id)).size).toBe(1);
    const fridge = pulled.purchases.filter((p) => String(p.description).startsWith('Geladeira'));
    expect(fridge.map((p) => p.installment_current).sort()).toEqual([1, 2, 3]);
    expect(new Set(fridge.map((p) => p.installment_group_id)).size).toBe(1);
    expect(pulled.payments).toHaveLength(1);
    expect(B.problems).toEqual([]);

    // The same documents again change nothing.
    await B.engine.pullOnSignIn(ANA.uid);
    expect(await ledger(B.backend)).toEqual(pulled);
  });

  it('with both switches on, an edit and deletions on B reach A', async () => {
    B.engine.setUser(ANA);
    await B.engine.switchRead;
    expect(B.engine.syncState().syncEnabled).toBe(true);
    await B.engine.pulled();
    await sameLedgers(A, B, 'both devices after B re-uploaded everything');

    const b = B.backend.invoke;
    // An edit, uploaded as the transactions screen does: the row's linked rows.
    await b('update_transaction', {
      input: {
        id: ids.salary,
        account_id: ids.corrente,
        category_id: 'cat-salary',
        type: 'income',
        amount: 5350.25,
        date: '2026-03-05',
        description: 'Salário março',
      },
    });
    for (const r of await b<Rec[]>('get_linked_transactions', { id: ids.salary })) {
      await B.engine.upload('transactions', String(r.id), r);
    }
    await until(async () => {
      const rows = await A.backend.invoke<Rec[]>('get_transactions', { limit: 100000 });
      return rows.some((r) => r.id === ids.salary && r.amount_cents === 535025);
    }, 'the edit to reach A');

    // A transfer deleted with its receiving leg.
    const legs = await b<Rec[]>('get_linked_transactions', { id: ids.transfer });
    expect(legs.length).toBe(2);
    await b('delete_transaction', { id: ids.transfer });
    for (const r of legs) await B.engine.remove('transactions', String(r.id));

    // A card purchase deleted, and the card's records sent again.
    await b('delete_card_transaction', { id: ids.market });
    await B.engine.remove('card_transactions', ids.market);
    for (const inv of await b<Rec[]>('get_card_invoices', { cardId: ids.card })) {
      await B.engine.upload('card_invoices', String(inv.id), inv);
    }

    const after = await sameLedgers(A, B, 'A to follow the edit and deletions');
    expect(after.transactions.some((t) => t.transfer_link_id)).toBe(true); // the payment pair stays
    expect(after.transactions.some((t) => legs.some((l) => l.id === t.id))).toBe(false);
    expect(after.purchases.some((p) => p.id === ids.market)).toBe(false);
    expect(A.announced).toEqual(expect.arrayContaining(['transactions', 'card_transactions', 'card_invoices']));
    expect([...A.problems, ...B.problems]).toEqual([]);
  });

  it("a device never applies its own documents, and the sign-in pull keeps newer local records", async () => {
    A.engine.setUser(null);
    B.engine.setUser(null);
    const path = `users/${ANA.uid}/accounts/${ids.corrente}`;
    const current = (await store.getDocument(path))!;
    // Older than the local record: skipped.
    await store.setDocument(path, { ...current, name: 'Nome antigo', updated_at: '2020-01-01T00:00:00Z', _deviceId: 'outro' });
    await A.engine.pullOnSignIn(ANA.uid);
    const names = async () => (await A.backend.invoke<Rec[]>('get_accounts')).find((r) => r.id === ids.corrente)?.name;
    expect(await names()).toBe('Conta Corrente');

    // Written by this very device: skipped whatever its time.
    await store.setDocument(path, { ...current, name: 'Meu eco', updated_at: '2099-01-01T00:00:00Z', _deviceId: A.engine.deviceId() });
    await A.engine.pullOnSignIn(ANA.uid);
    expect(await names()).toBe('Conta Corrente');

    // Newer, from elsewhere: applied.
    await store.setDocument(path, { ...current, name: 'Conta Principal', updated_at: '2099-01-01T00:00:00Z', _deviceId: 'outro' });
    await A.engine.pullOnSignIn(ANA.uid);
    expect(await names()).toBe('Conta Principal');
  });
});
