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
  // Every apply or removal command the engine sent to the backend.
  applies: string[];
  // Lets a round reorder what the engine reads from the backend.
  reorder: ((cmd: string, rows: Rec[]) => Rec[]) | null;
}

const APPLY_COMMANDS = new Set([
  'upsert_account',
  'upsert_transaction',
  'upsert_invoice_payment',
  'apply_synced_card',
  'apply_synced_card_invoice',
  'apply_synced_card_transaction',
  'apply_synced_category',
  'apply_synced_delete',
  'delete_invoice_payment',
]);

const store = createLocalStore(() => new Date(NOW));

function device(): Device {
  const backend = startBackend(NOW);
  const storage = memoryStorage();
  const announced: string[] = [];
  const problems: unknown[] = [];
  const quiet = () => undefined;
  const applies: string[] = [];
  const d = { backend, storage, announced, problems, applies, reorder: null } as Omit<Device, 'engine'> & { engine?: SyncEngine };
  d.engine = new SyncEngine({
    store,
    invoke: async <T,>(cmd: string, args?: Rec) => {
      if (APPLY_COMMANDS.has(cmd)) applies.push(cmd);
      const v = await backend.invoke<T>(cmd, args);
      return (d.reorder && Array.isArray(v) ? d.reorder(cmd, v as Rec[]) : v) as T;
    },
    storage,
    announce: (c) => void announced.push(c),
    log: { debug: quiet, info: quiet, warn: (m, e) => void problems.push([m, e]), error: (m, e) => void problems.push([m, e]) },
  });
  return d as Device;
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
    // Table by table, so a failure names the table that differs.
    const [a0, b0] = last as [Rec, Rec];
    for (const table of Object.keys(a0)) expect.soft(b0[table], `${what}: ${table}`).toEqual(a0[table]);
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
    // A card with no paying account: its invoices schedule no payment rows,
    // which only full uploads carry.
    const elo = await a<Rec>('create_card', {
      input: { name: 'Elo Nanquim', last_four: '8765', brand: 'elo', color: '#222222', credit_limit_cents: 300000, closing_day: 20, due_day: 28 },
    });
    ids.elo = String(elo.id);
    await a('create_card_transaction', {
      input: { card_id: ids.elo, description: 'Farmácia', category: 'Saúde', amount_cents: 8990, date: '2026-03-03' },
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

  // What the card detail hands the cloud copy after any change.
  async function uploadCard(d: Device, cardId: string) {
    const invoices = await d.backend.invoke<Rec[]>('get_card_invoices', { cardId });
    const purchases = await d.backend.invoke<Rec[]>('get_card_transactions', { cardId, referenceMonth: null });
    await Promise.all([
      ...invoices.map((r) => d.engine.upload('card_invoices', String(r.id), r)),
      ...purchases.map((r) => d.engine.upload('card_transactions', String(r.id), r)),
    ]);
  }

  // Off and on again: the device's full upload stamps every document anew.
  async function uploadAgain(d: Device) {
    await d.engine.setSyncEnabled(false);
    await d.engine.setSyncEnabled(true);
    await d.engine.pulled();
  }

  it('after B uploads everything again, what A deletes is gone from B too', async () => {
    const a = A.backend.invoke;
    await a('create_card_transaction', {
      input: { card_id: ids.elo, description: 'Notebook', category: 'Eletrônicos', amount_cents: 480000, date: '2026-03-04', installment_total: 4 },
    });
    await uploadCard(A, ids.elo);
    const transfer = await a<Rec>('create_transaction', {
      input: {
        account_id: ids.corrente,
        transaction_type: 'transfer',
        amount_cents: 7000,
        description: 'Guardar',
        category: 'cat-other',
        date: '2026-03-08',
        transfer_destination_account_id: ids.poupanca,
      },
    });
    await A.engine.upload('transactions', String(transfer.id), transfer);
    await sameLedgers(A, B, 'B to get the purchase plan and the transfer');

    await uploadAgain(B);
    for (const collection of ['card_transactions', 'transactions', 'invoice_payments']) {
      for (const d of await docs(collection)) expect(d.data._deviceId, `${collection}/${d.id}`).toBe(B.engine.deviceId());
    }
    await sameLedgers(A, B, 'both devices after B uploaded everything again');

    const plan = (await a<Rec[]>('get_all_card_transactions')).filter((p) => String(p.description).startsWith('Notebook'));
    expect(plan).toHaveLength(4);
    await a('delete_card_transaction_scope', { id: plan[0].id, scope: 'all' });
    for (const p of plan) await A.engine.remove('card_transactions', String(p.id));
    await uploadCard(A, ids.elo);
    const legs = await a<Rec[]>('get_linked_transactions', { id: transfer.id });
    expect(legs).toHaveLength(2);
    await a('delete_transaction', { id: transfer.id });
    for (const r of legs) await A.engine.remove('transactions', String(r.id));
    const [payment] = await a<Rec[]>('get_all_invoice_payments');
    await a('delete_invoice_payment', { id: payment.id });
    await A.engine.remove('invoice_payments', String(payment.id));

    const after = await sameLedgers(A, B, 'B to lose what A deleted');
    expect(after.purchases.filter((p) => String(p.description).startsWith('Notebook'))).toEqual([]);
    expect(after.transactions.filter((t) => legs.some((l) => l.id === t.id))).toEqual([]);
    expect(after.payments).toEqual([]);
    expect(await docs('card_transactions')).toHaveLength(after.purchases.length);
    expect([...A.problems, ...B.problems]).toEqual([]);
  });

  it('edits made at once on both devices both arrive', async () => {
    const bread = (await A.backend.invoke<Rec[]>('get_transactions', { limit: 100000 })).find((t) => t.description === 'Pão francês')!;
    const pharmacy = (await B.backend.invoke<Rec[]>('get_all_card_transactions')).find((p) => p.description === 'Farmácia')!;
    await Promise.all([
      (async () => {
        await A.backend.invoke('update_transaction', {
          input: {
            id: bread.id,
            account_id: ids.corrente,
            category_id: ids.padaria,
            type: 'expense',
            amount: 13.9,
            date: '2026-03-07',
            description: 'Pão e leite',
          },
        });
        for (const r of await A.backend.invoke<Rec[]>('get_linked_transactions', { id: bread.id })) {
          await A.engine.upload('transactions', String(r.id), r);
        }
      })(),
      (async () => {
        await B.backend.invoke('update_account', { input: { id: ids.poupanca, name: 'Reserva de emergência', color: '#0ea5e9' } });
        const account = (await B.backend.invoke<Rec[]>('get_accounts')).find((r) => r.id === ids.poupanca)!;
        await B.engine.upload('accounts', ids.poupanca, account);
      })(),
      (async () => {
        await B.backend.invoke('update_card_transaction', {
          input: { id: pharmacy.id, description: 'Farmácia', category: 'Saúde', amount_cents: 9450, date: String(pharmacy.date), notes: 'Receita', scope: 'single' },
        });
        await uploadCard(B, ids.elo);
      })(),
    ]);
    const after = await sameLedgers(A, B, 'both edits on both devices');
    expect(after.transactions.find((t) => t.id === bread.id)).toMatchObject({ amount_cents: 1390, description: 'Pão e leite' });
    expect(after.accounts.find((r) => r.id === ids.poupanca)).toMatchObject({ name: 'Reserva de emergência' });
    expect(after.purchases.find((p) => p.id === pharmacy.id)).toMatchObject({ amount_cents: 9450 });
    expect([...A.problems, ...B.problems]).toEqual([]);
  });

  it('a full upload that sends paying legs before their receiving legs gives the same ids on both devices', async () => {
    const a = A.backend.invoke;
    // A payment and a transfer that only A's next full upload carries.
    const eloInvoice = (await a<Rec[]>('get_card_invoices', { cardId: ids.elo })).find((i) => i.reference_month === '2026-03')!;
    await a('close_invoice', { invoiceId: eloInvoice.id });
    await a('create_invoice_payment', { invoiceId: eloInvoice.id, accountId: ids.corrente, amountCents: 5000, date: '2026-03-09' });
    await a('create_transaction', {
      input: {
        account_id: ids.poupanca,
        transaction_type: 'transfer',
        amount_cents: 2500,
        description: 'Volta',
        category: 'cat-other',
        date: '2026-03-09',
        transfer_destination_account_id: ids.corrente,
      },
    });
    const receiving = (t: Rec) => t.transfer_role === 'in';
    A.reorder = (cmd, rows) =>
      cmd === 'get_transactions' ? [...rows.filter((t) => !receiving(t)).reverse(), ...rows.filter(receiving).reverse()] : rows;
    try {
      await uploadAgain(A);
    } finally {
      A.reorder = null;
    }
    const after = await sameLedgers(A, B, 'the same pairs under the same ids');
    const pairs = after.transactions.filter((t) => t.transfer_link_id);
    expect(pairs.filter(receiving).length).toBe(pairs.filter((t) => !receiving(t)).length);
    expect(after.transactions.some((t) => t.description === 'Volta' && receiving(t))).toBe(true);
    // The payment's receiving leg has an id of its own, which a device that
    // made the pair up from the paying leg alone would not have.
    const paid = after.transactions.find((t) => receiving(t) && String(t.description).includes('Elo Nanquim'));
    expect(String(paid?.id)).not.toMatch(/__in$/);
    expect([...A.problems, ...B.problems]).toEqual([]);
  });

  it('a second sign-in in a row applies nothing', async () => {
    B.engine.setUser(null);
    // While B is away, A changes one transaction.
    await A.backend.invoke('update_transaction', {
      input: {
        id: ids.salary,
        account_id: ids.corrente,
        category_id: 'cat-salary',
        type: 'income',
        amount: 5400,
        date: '2026-03-05',
        description: 'Salário março',
      },
    });
    const [salary] = (await A.backend.invoke<Rec[]>('get_linked_transactions', { id: ids.salary })) ?? [];
    await A.engine.upload('transactions', ids.salary, salary);

    B.applies.length = 0;
    await B.engine.pullOnSignIn(ANA.uid);
    expect(B.applies).toEqual(['upsert_transaction']);
    await sameLedgers(A, B, 'B to take the change at sign-in');
    B.applies.length = 0;
    await B.engine.pullOnSignIn(ANA.uid);
    expect(B.applies).toEqual([]);
    expect(B.problems).toEqual([]);
  });

  it("a device never applies what it wrote itself, and the sign-in pull keeps newer local records", async () => {
    const path = `users/${ANA.uid}/accounts/${ids.corrente}`;
    const names = async () => (await A.backend.invoke<Rec[]>('get_accounts')).find((r) => r.id === ids.corrente)?.name;
    // A document exactly as A wrote it, with a name A's own record no longer holds.
    B.engine.setUser(null);
    const local = (await A.backend.invoke<Rec[]>('get_accounts')).find((r) => r.id === ids.corrente)!;
    await A.engine.upload('accounts', ids.corrente, { ...local, name: 'Meu eco', updated_at: '2099-01-01T00:00:00Z' });
    A.engine.setUser(null);
    await A.engine.pullOnSignIn(ANA.uid);
    expect(await names()).toBe('Conta Corrente');

    // Older than the local record: skipped.
    const current = (await store.getDocument(path))!;
    await store.setDocument(path, { ...current, name: 'Nome antigo', updated_at: '2020-01-01T00:00:00Z', _deviceId: 'outro' });
    await A.engine.pullOnSignIn(ANA.uid);
    expect(await names()).toBe('Conta Corrente');

    // A's document changed by another writer that kept A's stamp: applied.
    await store.setDocument(path, current);
    await store.setDocument(path, { name: 'Conta Principal' }, { merge: true });
    expect((await store.getDocument(path))?._deviceId).toBe(A.engine.deviceId());
    await A.engine.pullOnSignIn(ANA.uid);
    expect(await names()).toBe('Conta Principal');
  });
});
