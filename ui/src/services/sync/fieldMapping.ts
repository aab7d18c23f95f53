// How local records become cloud documents and how cloud documents become
// the backend's apply commands, one table per collection. The mobile app
// reads and writes the same documents, so the field names and value kinds
// here are a format shared with it.
import type { CommandName } from '../commands';
import type { DocumentData } from '../types';

export type CloudCollection =
  | 'accounts'
  | 'cards'
  | 'card_invoices'
  | 'card_transactions'
  | 'categories'
  | 'transactions'
  | 'invoice_payments';

export const COLLECTIONS: readonly CloudCollection[] = [
  'accounts',
  'cards',
  'card_invoices',
  'card_transactions',
  'categories',
  'transactions',
  'invoice_payments',
];

export const isCloudCollection = (name: string): name is CloudCollection =>
  (COLLECTIONS as readonly string[]).includes(name);

type Rec = Record<string, unknown>;

const absent = (v: unknown) => v === undefined || v === null;
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

const text = (v: unknown): string => (absent(v) ? '' : String(v));
const textOrNull = (v: unknown): string | null => (absent(v) ? null : String(v));
const numberOrNull = (v: unknown): number | null => (isNumber(v) ? v : null);
const unchangedOrNull = (v: unknown): unknown => (v === undefined ? null : v);
const orDefault = (v: unknown, fallback: unknown): unknown => (v === undefined || v === null ? fallback : v);
const first = (r: Rec, a: string, b: string): unknown => (absent(r[a]) ? r[b] : r[a]);
const textOr = (v: unknown, fallback: string): string => text(v) || fallback;

// Halves go up. Reais are first brought to their decimal value so that
// 1.005 reais reads as the 100.5 cents it was written as, not 100.49999.
const roundCents = (v: number): number => Math.round(Number(v.toPrecision(15)));

export function centsOf(r: Rec, centsKey: string, reaisKey: string): number {
  const c = r[centsKey];
  if (isNumber(c)) return roundCents(c);
  const reais = r[reaisKey];
  if (isNumber(reais)) return roundCents(reais * 100);
  return 0;
}

// Day, closing and installment numbers: numbers or numeric texts; anything
// else is 0.
const numeric = (v: unknown): number => {
  if (isNumber(v)) return v;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return 0;
};
const installment = (v: unknown): number => (absent(v) || v === '' || v === 0 ? 1 : numeric(v));

export function accountDocument(r: Rec): DocumentData {
  return {
    id: r.id,
    name: text(r.name),
    type: text(r.type),
    balance_cents: centsOf(r, 'balance_cents', 'balance'),
    balance_reference_cents: numberOrNull(r.balance_reference_cents),
    balance_reference_date: textOrNull(r.balance_reference_date),
    currency: 'BRL',
    bank_slug: textOrNull(r.bank_slug),
    color: textOrNull(r.color),
    icon: textOrNull(r.icon),
    is_active: orDefault(r.is_active, true),
    created_at: unchangedOrNull(r.created_at),
    updated_at: unchangedOrNull(r.updated_at),
    parent_account_id: textOrNull(r.parent_account_id),
    counts_as_patrimony: orDefault(r.counts_as_patrimony, false),
    card_id: textOrNull(r.card_id),
    card_last_four: textOrNull(first(r, 'card_last_four', 'last_four')),
    card_brand: textOrNull(first(r, 'card_brand', 'brand')),
    credit_limit_cents: numberOrNull(r.credit_limit_cents),
    closing_day: numberOrNull(r.closing_day),
    due_day: numberOrNull(r.due_day),
    linked_account_id: textOrNull(r.linked_account_id),
    current_invoice_total_cents: numberOrNull(r.current_invoice_total_cents),
    current_invoice_status: textOrNull(r.current_invoice_status),
    current_invoice_id: textOrNull(r.current_invoice_id),
  };
}

export function transactionDocument(r: Rec): DocumentData {
  const kind = text(first(r, 'transaction_type', 'type'));
  return {
    id: r.id,
    account_id: text(r.account_id),
    category_id: text(first(r, 'category_id', 'category')),
    transaction_type: kind,
    type: kind,
    amount_cents: centsOf(r, 'amount_cents', 'amount'),
    description: text(r.description),
    category: text(r.category),
    date: text(r.date),
    recurrence_group_id: text(r.recurrence_group_id),
    recurrence_type: textOrNull(r.recurrence_type),
    recurrence_interval: numberOrNull(r.recurrence_interval),
    recurrence_count: numberOrNull(r.recurrence_count),
    recurrence_current: numberOrNull(r.recurrence_current),
    bank_slug: text(r.bank_slug),
    status: textOr(r.status, 'confirmed'),
    transfer_destination_account_id: textOrNull(r.transfer_destination_account_id),
    transfer_link_id: textOrNull(r.transfer_link_id),
    transfer_role: textOrNull(r.transfer_role),
    transfer_kind: textOrNull(r.transfer_kind),
    display_order_key: textOr(r.display_order_key, `${text(r.date)}|${text(r.id)}`),
    notes: unchangedOrNull(r.notes),
    created_at: unchangedOrNull(r.created_at),
    updated_at: unchangedOrNull(r.updated_at),
    is_invoice_payment: orDefault(r.is_invoice_payment, false),
    invoice_payment_id: textOrNull(r.invoice_payment_id),
    fitid: textOrNull(r.fitid),
    account_name: unchangedOrNull(r.account_name),
    account_color: unchangedOrNull(r.account_color),
  };
}

export function cardDocument(r: Rec): DocumentData {
  return {
    id: r.id,
    name: text(r.name),
    last_four: unchangedOrNull(r.last_four),
    brand: text(r.brand),
    color: textOrNull(r.color),
    credit_limit_cents: centsOf(r, 'credit_limit_cents', 'credit_limit'),
    closing_day: numeric(r.closing_day),
    due_day: numeric(r.due_day),
    created_at: unchangedOrNull(r.created_at),
    current_invoice_total_cents: unchangedOrNull(r.current_invoice_total_cents),
    current_invoice_status: unchangedOrNull(r.current_invoice_status),
    current_invoice_id: unchangedOrNull(r.current_invoice_id),
    linked_account_id: unchangedOrNull(r.linked_account_id),
    bank_slug: textOrNull(r.bank_slug),
    credit_account_id: textOrNull(r.credit_account_id),
    credit_card_account_id: textOrNull(r.credit_card_account_id),
  };
}

export function invoiceDocument(r: Rec): DocumentData {
  return {
    id: r.id,
    card_id: text(r.card_id),
    reference_month: text(r.reference_month),
    status: textOr(r.status, 'open'),
    total_cents: centsOf(r, 'total_cents', 'total'),
    due_date: text(r.due_date),
    closed_at: unchangedOrNull(r.closed_at),
    paid_at: unchangedOrNull(r.paid_at),
    created_at: unchangedOrNull(r.created_at),
  };
}

export function cardTransactionDocument(r: Rec): DocumentData {
  return {
    id: r.id,
    card_id: text(r.card_id),
    invoice_id: textOrNull(r.invoice_id),
    description: text(r.description),
    category: textOr(r.category, 'Outros'),
    amount_cents: centsOf(r, 'amount_cents', 'amount'),
    date: text(r.date),
    installment_current: installment(r.installment_current),
    installment_total: installment(r.installment_total),
    installment_group_id: textOrNull(r.installment_group_id),
    fitid: textOrNull(r.fitid),
    notes: unchangedOrNull(r.notes),
    status: textOr(r.status, 'pending'),
    created_at: unchangedOrNull(r.created_at),
  };
}

export function categoryDocument(r: Rec): DocumentData {
  return {
    id: r.id,
    name: text(r.name),
    type: text(r.type),
    color: text(r.color),
    icon: text(r.icon),
    product: text(r.product),
    parent_id: unchangedOrNull(r.parent_id),
  };
}

// Payments travel under either naming; the document carries no id (the
// document's own id is the payment's) and is stamped with the upload time.
export function invoicePaymentDocument(r: Rec, now: Date): DocumentData {
  return {
    invoice_id: first(r, 'invoice_id', 'invoiceId'),
    account_id: first(r, 'account_id', 'accountId'),
    amount_cents: orDefault(first(r, 'amount_cents', 'amountCents'), 0),
    payment_date: unchangedOrNull(first(r, 'payment_date', 'paymentDate')),
    is_paid: orDefault(first(r, 'is_paid', 'isPaid'), false),
    transaction_id: unchangedOrNull(first(r, 'transaction_id', 'transactionId')),
    updated_at: now.toISOString(),
  };
}

// The document of a record read from the list commands.
export function documentOf(collection: CloudCollection, r: Rec, now: Date): DocumentData {
  switch (collection) {
    case 'accounts':
      return accountDocument(r);
    case 'transactions':
      return transactionDocument(r);
    case 'cards':
      return cardDocument(r);
    case 'card_invoices':
      return invoiceDocument(r);
    case 'card_transactions':
      return cardTransactionDocument(r);
    case 'categories':
      return categoryDocument(r);
    case 'invoice_payments':
      return invoicePaymentDocument(r, now);
  }
}

// --- inbound ----------------------------------------------------------------

// 1 for true, a non-zero number or a non-empty text; else 0.
const flag = (v: unknown): number =>
  v === true || (isNumber(v) && v !== 0) || (typeof v === 'string' && v !== '') ? 1 : 0;

export interface ApplyCommand {
  cmd: CommandName;
  args: Record<string, unknown>;
}

function accountPayload(r: Rec): Rec {
  return {
    id: text(r.id),
    name: text(r.name),
    type: absent(r.type) ? 'checking' : String(r.type),
    balance_cents: numberOrNull(r.balance_cents),
    color: textOrNull(r.color),
    icon: textOrNull(r.icon),
    is_active: r.is_active !== false,
    created_at: textOrNull(r.created_at),
    updated_at: textOrNull(r.updated_at),
    bank_slug: textOrNull(r.bank_slug),
    balance_reference_cents: numberOrNull(r.balance_reference_cents),
    balance_reference_date: textOrNull(r.balance_reference_date),
    parent_account_id: textOrNull(r.parent_account_id),
    counts_as_patrimony: flag(r.counts_as_patrimony),
  };
}

function transactionPayload(r: Rec): Rec {
  return {
    id: text(r.id),
    account_id: text(r.account_id),
    type: absent(r.type) ? (absent(r.transaction_type) ? 'expense' : String(r.transaction_type)) : String(r.type),
    amount_cents: numberOrNull(r.amount_cents),
    description: textOrNull(r.description),
    category: textOrNull(first(r, 'category_id', 'category')),
    date: textOrNull(r.date),
    notes: textOrNull(r.notes),
    created_at: textOrNull(r.created_at),
    updated_at: textOrNull(r.updated_at),
    fitid: textOrNull(r.fitid),
    status: textOrNull(r.status),
    recurrence_type: textOrNull(r.recurrence_type),
    recurrence_interval: numberOrNull(r.recurrence_interval),
    recurrence_count: numberOrNull(r.recurrence_count),
    recurrence_current: numberOrNull(r.recurrence_current),
    recurrence_group_id: textOrNull(r.recurrence_group_id),
    transfer_destination_account_id: textOrNull(r.transfer_destination_account_id),
    transfer_link_id: textOrNull(r.transfer_link_id),
    transfer_role: textOrNull(r.transfer_role),
    transfer_kind: textOrNull(r.transfer_kind),
    is_invoice_payment: flag(r.is_invoice_payment),
    invoice_payment_id: textOrNull(r.invoice_payment_id),
  };
}

function invoicePaymentPayload(r: Rec): Rec {
  return {
    id: text(r.id),
    invoice_id: text(r.invoice_id),
    account_id: text(r.account_id),
    amount_cents: numberOrNull(r.amount_cents),
    payment_date: textOrNull(r.payment_date),
    is_paid: flag(r.is_paid),
    transaction_id: textOrNull(r.transaction_id),
    updated_at: textOrNull(r.updated_at),
    created_at: textOrNull(r.created_at),
  };
}

// The backend command that applies a document's record (the document's data
// with its id, less the sync stamps); null for a collection it does not know.
export function applyCommandOf(collection: string, record: Rec): ApplyCommand | null {
  switch (collection) {
    case 'accounts':
      return { cmd: 'upsert_account', args: { payload: accountPayload(record) } };
    case 'transactions':
      return { cmd: 'upsert_transaction', args: { payload: transactionPayload(record) } };
    case 'invoice_payments':
      return { cmd: 'upsert_invoice_payment', args: { payload: invoicePaymentPayload(record) } };
    case 'cards':
      return { cmd: 'apply_synced_card', args: { input: record } };
    case 'card_invoices':
      return { cmd: 'apply_synced_card_invoice', args: { input: record } };
    case 'card_transactions':
      return { cmd: 'apply_synced_card_transaction', args: { input: record } };
    case 'categories':
      return { cmd: 'apply_synced_category', args: { input: record } };
    default:
      return null;
  }
}

export function removeCommandOf(collection: string, id: string): ApplyCommand {
  return collection === 'invoice_payments'
    ? { cmd: 'delete_invoice_payment', args: { id } }
    : { cmd: 'apply_synced_delete', args: { collection, id } };
}

// What the backend takes from the records it applies as they are (the fields
// of its input records).
const APPLIED_FIELDS: Record<string, readonly string[]> = {
  cards: [
    'id',
    'name',
    'last_four',
    'brand',
    'color',
    'credit_limit_cents',
    'closing_day',
    'due_day',
    'linked_account_id',
    'bank_slug',
    'credit_account_id',
    'credit_card_account_id',
  ],
  card_invoices: ['id', 'card_id', 'reference_month', 'status', 'due_date', 'closed_at', 'paid_at'],
  card_transactions: [
    'id',
    'card_id',
    'invoice_id',
    'description',
    'category',
    'amount_cents',
    'date',
    'installment_current',
    'installment_total',
    'installment_group_id',
    'fitid',
    'notes',
    'status',
  ],
  categories: ['id', 'name', 'type', 'color', 'icon', 'product', 'parent_id'],
};

// Left out when judging whether a document tells the local record anything
// new: when it was made or written, and figures the backend derives from
// other records (a balance from the account's rows, an invoice's total from
// its purchases), which a document may carry from an earlier moment.
const NOT_NEWS = new Set(['created_at', 'updated_at', 'balance_cents', 'total_cents']);

function newsOf(collection: string, record: Rec): Rec | null {
  const c = applyCommandOf(collection, record);
  if (!c) return null;
  const values = (c.args.payload ?? c.args.input) as Rec;
  const keys = APPLIED_FIELDS[collection] ?? Object.keys(values);
  const out: Rec = {};
  for (const k of keys) if (!NOT_NEWS.has(k)) out[k] = values[k] ?? null;
  return out;
}

// Whether applying the document would leave the local record (as its list
// command reads it) as it is.
export function holdsSameRecord(collection: CloudCollection, doc: Rec, local: Rec): boolean {
  const theirs = newsOf(collection, doc);
  const ours = newsOf(collection, { ...documentOf(collection, local, new Date(0)), id: local.id });
  if (!theirs || !ours) return false;
  return Object.keys(theirs).every((k) => Object.is(theirs[k], ours[k]));
}
