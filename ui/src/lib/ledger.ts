// The transactions screen's rules over the rows of get_transactions_filtered
// and the accounts of get_accounts_with_timeline: row classes, what counts
// as money in and out, the visible rows and their day groups, the
// "Situação do período" table and the grouped account list of the forms.

export type TxType = 'income' | 'expense' | 'transfer';
export type TxStatus = 'confirmed' | 'pending' | 'scheduled';

export interface TxRow {
  id: string;
  date: string;
  description: string;
  amount: number;
  type: TxType | string;
  status: TxStatus | string;
  category_id?: string | null;
  category_name?: string | null;
  category_color?: string | null;
  account_id?: string | null;
  account_name?: string | null;
  account_bank_slug?: string | null;
  transfer_destination_account_id?: string | null;
  transfer_role?: string | null;
  transfer_kind?: string | null;
  notes?: string | null;
  recurrence_type?: string | null;
  recurrence_group_id?: string | null;
  running_balance?: number;
  display_order_key?: string | null;
  created_at?: string | null;
}

export interface LedgerAccount {
  id: string;
  name: string;
  balance: number;
  bank_slug?: string | null;
  parent_account_id?: string | null;
  counts_as_patrimony?: boolean | number | null;
  account_type?: string | null;
}

export const isCredit = (r: TxRow) =>
  r.type === 'income' || (r.type === 'transfer' && r.transfer_role === 'in');

export function isInvoicePayment(r: TxRow): boolean {
  const notes = r.notes ?? '';
  return (
    r.transfer_kind === 'invoice_payment' ||
    notes.startsWith('CARD_INVOICE_PAYMENT:') ||
    notes.startsWith('CARD_INVOICE_CREDIT:') ||
    r.category_id === 'Pagamento de Fatura' ||
    r.category_name === 'Pagamento de Fatura'
  );
}

export function isCardPaymentLike(r: TxRow): boolean {
  if (isInvoicePayment(r)) return true;
  if (r.type !== 'expense') return false;
  const text = [r.description, r.category_name, r.category_id].join(' ').toLowerCase();
  return text.includes('fatura') && (text.includes('cart') || text.includes('card'));
}

export const isOwnTransfer = (r: TxRow) =>
  r.type === 'transfer' && !!r.transfer_destination_account_id && !isInvoicePayment(r);

// One account selected, or all accounts.
export function isInflow(r: TxRow, allAccounts: boolean): boolean {
  return allAccounts ? r.type === 'income' : isCredit(r);
}

export function isOutflow(r: TxRow, allAccounts: boolean): boolean {
  if (r.type === 'expense') return true;
  if (r.type !== 'transfer') return false;
  return allAccounts ? !isOwnTransfer(r) : r.transfer_role !== 'in';
}

export type StatusChip = 'all' | TxStatus;
export type SortDirection = 'desc' | 'asc';

export interface ViewOptions {
  allAccounts: boolean;
  fixedOnly: boolean;
  status: StatusChip;
  direction: SortDirection;
}

const orderKey = (r: TxRow) => r.display_order_key || `${r.date}|${r.id}`;

// With all accounts a transfer between own accounts shows once, as its
// sending row; one account's view keeps both legs.
export function scopeRows(rows: readonly TxRow[], allAccounts: boolean): TxRow[] {
  return allAccounts ? rows.filter((r) => !(isOwnTransfer(r) && r.transfer_role === 'in')) : [...rows];
}

export interface VisibleRows {
  rows: TxRow[];
  counts: Record<StatusChip, number>;
  fixedCount: number;
}

export function visibleRows(rows: readonly TxRow[], o: ViewOptions): VisibleRows {
  const sorted = [...rows].sort((a, b) => {
    const ka = orderKey(a);
    const kb = orderKey(b);
    const c = ka < kb ? -1 : ka > kb ? 1 : 0;
    return o.direction === 'desc' ? -c : c;
  });
  const scoped = scopeRows(sorted, o.allAccounts);
  const fixedCount = scoped.filter((r) => r.recurrence_type === 'fixed').length;
  const chipBase = o.fixedOnly ? scoped.filter((r) => r.recurrence_type === 'fixed') : scoped;
  const counts: Record<StatusChip, number> = {
    all: chipBase.length,
    pending: chipBase.filter((r) => r.status === 'pending').length,
    scheduled: chipBase.filter((r) => r.status === 'scheduled').length,
    confirmed: chipBase.filter((r) => r.status === 'confirmed').length,
  };
  const out = o.status === 'all' ? chipBase : chipBase.filter((r) => r.status === o.status);
  return { rows: out, counts, fixedCount };
}

export interface DayGroup {
  date: string;
  rows: TxRow[];
  inflow: number;
  outflow: number;
}

export function groupByDay(rows: readonly TxRow[], allAccounts: boolean, direction: SortDirection): DayGroup[] {
  const byDate = new Map<string, DayGroup>();
  for (const r of rows) {
    let g = byDate.get(r.date);
    if (!g) byDate.set(r.date, (g = { date: r.date, rows: [], inflow: 0, outflow: 0 }));
    g.rows.push(r);
    if (isInflow(r, allAccounts)) g.inflow += Math.abs(r.amount);
    if (isOutflow(r, allAccounts)) g.outflow += Math.abs(r.amount);
  }
  const groups = [...byDate.values()];
  groups.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0) * (direction === 'desc' ? -1 : 1));
  return groups;
}

export interface Totals {
  inflow: number;
  outflow: number;
  result: number;
}

export function totals(rows: readonly TxRow[], allAccounts: boolean): Totals {
  let inflow = 0;
  let outflow = 0;
  for (const r of rows) {
    if (isInflow(r, allAccounts)) inflow += Math.abs(r.amount);
    if (isOutflow(r, allAccounts)) outflow += Math.abs(r.amount);
  }
  return { inflow, outflow, result: inflow - outflow };
}

export interface SituationColumn {
  opening: number;
  income: number;
  expense: number;
  result: number;
  closing: number;
}

// "Situação do período" over the rows after step 2: "Confirm." counts the
// confirmed rows dated up to `today`, "Previsto" every row.
export function situation(
  rows: readonly TxRow[],
  opening: number,
  allAccounts: boolean,
  today: string,
): { confirmed: SituationColumn; forecast: SituationColumn } {
  const scoped = scopeRows(rows, allAccounts);
  const column = (subset: TxRow[]): SituationColumn => {
    const t = totals(subset, allAccounts);
    return { opening, income: t.inflow, expense: t.outflow, result: t.result, closing: opening + t.result };
  };
  return {
    confirmed: column(scoped.filter((r) => r.status === 'confirmed' && r.date <= today)),
    forecast: column(scoped),
  };
}

// --- grouped account list ----------------------------------------------------

export type AccountOption =
  | { kind: 'option'; id: string; label: string }
  | { kind: 'group'; label: string; options: { id: string; label: string }[] };

export const holdsMoney = (a: LedgerAccount) =>
  typeof a.balance === 'number' && !Number.isNaN(a.balance) && Math.abs(a.balance) >= 0.005;

export interface AccountTree {
  account: LedgerAccount;
  children: LedgerAccount[];
}

// Roots (and the children of each) with the ones holding money first, then
// in the order received.
export function accountTree(accounts: readonly LedgerAccount[]): AccountTree[] {
  const ids = new Set(accounts.map((a) => a.id));
  const isChild = (a: LedgerAccount) => !!a.parent_account_id && ids.has(a.parent_account_id);
  const moneyFirst = <T>(items: T[], holds: (t: T) => boolean) =>
    items
      .map((t, i) => ({ t, i, h: holds(t) }))
      .sort((a, b) => (a.h === b.h ? a.i - b.i : a.h ? -1 : 1))
      .map((x) => x.t);
  const trees = accounts
    .filter((a) => !isChild(a))
    .map((account) => ({
      account,
      children: moneyFirst(
        accounts.filter((c) => isChild(c) && c.parent_account_id === account.id),
        holdsMoney,
      ),
    }));
  return moneyFirst(trees, (t) => holdsMoney(t.account) || t.children.some(holdsMoney));
}

const patrimonySuffix = (a: LedgerAccount) => (a.counts_as_patrimony ? ' | Patrimônio' : '');

export function groupedAccountOptions(
  accounts: readonly LedgerAccount[],
  excludedId?: string | null,
): AccountOption[] {
  const out: AccountOption[] = [];
  for (const { account, children } of accountTree(accounts)) {
    const own = { id: account.id, label: account.name + patrimonySuffix(account) };
    if (!children.length) {
      if (account.id !== excludedId) out.push({ kind: 'option', ...own });
      continue;
    }
    const options = [
      ...(account.id !== excludedId ? [own] : []),
      ...children
        .filter((c) => c.id !== excludedId)
        .map((c) => ({ id: c.id, label: `${account.name} | ${c.name}${patrimonySuffix(c)}` })),
    ];
    if (options.length) out.push({ kind: 'group', label: account.name, options });
  }
  return out;
}

export function defaultAccountId(accounts: readonly LedgerAccount[]): string | null {
  const first = accountTree(accounts)[0];
  return first ? first.account.id : null;
}

// The account the screen starts on: the one asked for, else the richest.
export function initialAccountId(accounts: readonly LedgerAccount[], wanted?: string | null): string | null {
  if (wanted && accounts.some((a) => a.id === wanted)) return wanted;
  let best: LedgerAccount | null = null;
  for (const a of accounts) if (!best || a.balance > best.balance) best = a;
  return best ? best.id : null;
}
