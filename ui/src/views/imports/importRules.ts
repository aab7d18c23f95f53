// The working rows of the statement imports and the rules the table, the row
// dialog and the import calls share. Nothing here talks to the backend.
import { addMonths, MONTH_NAMES } from '../../lib/cards';
import type { TxStatus, TxType } from '../../lib/ledger';
import type { Recurrence } from '../../lib/recurrence';
import { recurrenceFields, SINGLE } from '../../lib/recurrence';
import type {
  CardImportRow,
  CardStatementRow,
  ImportRow,
  OfxTransaction,
  RecurrentTransactionInput,
} from '../../services/contract';

// A row takes the kinds and states of the ledger's own rows.
export type RowType = TxType;
export type RowStatus = TxStatus;

// A bank statement line as the readers answer it: the account of its
// statement (OFX), and why it cannot be imported as read, when it cannot.
// The rules also take lines without the last three.
export type StatementLine = Pick<OfxTransaction, 'fitid' | 'date' | 'amount' | 'memo' | 'trntype'> &
  Partial<Pick<OfxTransaction, 'status' | 'acctid' | 'problem'>>;

// A card-statement sheet line.
export type CardSheetLine = CardStatementRow;

export interface WorkingRow {
  fitid: string;
  date: string;
  amount: number;
  memo: string;
  trntype: string;
  description: string;
  type_: RowType;
  category_id: string | null;
  account_id: string;
  transfer_destination_account_id: string | null;
  transfer_reconcile_transaction_id: string | null;
  status: RowStatus | null;
  selected: boolean;
  conciliated: boolean;
  recurrence: Recurrence;
  // A line the reader could not read whole: shown with this text, never imported.
  problem?: string | null;
  // card rows only
  is_credit?: boolean;
  installment_current?: number;
  installment_total?: number;
  target_invoice_month?: string;
}

export interface NamedCategory {
  id: string;
  name: string;
  type: string;
}

export const SUPPORTED_CARD_FORMAT = 'Formato não suportado. Use OFX, QFX, XLS ou XLSX.';
export const NO_LINES = 'Nenhum lançamento encontrado neste arquivo';
// Beyond this a statement is refused before its preview: a person cannot
// review more in one go, and the screen would hold them all.
export const MAX_STATEMENT_LINES = 20000;

const grouped = (n: number) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '.');

// Why a file's lines cannot be previewed, if they cannot: none at all (an
// empty file, or one that is no statement), or too many.
export function statementSizeError(count: number): string | null {
  if (count === 0) return NO_LINES;
  if (count > MAX_STATEMENT_LINES)
    return `Este extrato tem ${grouped(count)} lançamentos, mais do que os ${grouped(MAX_STATEMENT_LINES)} que uma importação aceita. Exporte do banco um período menor e importe-o em partes.`;
  return null;
}
export const BANK_EXTENSIONS = ['ofx', 'qfx', 'xlsx', 'xls', 'pdf'];
export const CARD_EXTENSIONS = ['ofx', 'qfx', 'xls', 'xlsx'];

type LineFields = Pick<WorkingRow, 'fitid' | 'date' | 'amount' | 'memo' | 'trntype'> & { problem?: string | null };

function blankRow(line: LineFields): WorkingRow {
  const problem = line.problem ?? null;
  return {
    fitid: line.fitid,
    date: line.date,
    amount: line.amount,
    memo: line.memo,
    trntype: line.trntype,
    problem,
    description: line.memo,
    type_: 'expense',
    category_id: null,
    account_id: '',
    transfer_destination_account_id: null,
    transfer_reconcile_transaction_id: null,
    status: null,
    selected: !problem,
    conciliated: false,
    recurrence: SINGLE,
  };
}

// Money in or out follows the amount's sign (banks write CREDIT on negative
// lines too); only a zero amount goes by the line's kind. Card rows keep the
// amount's size and say whether they are a credit.
export function isIncoming(row: { trntype: string; amount: number; is_credit?: boolean }): boolean {
  if (row.is_credit !== undefined) return row.is_credit;
  if (row.amount > 0) return true;
  if (row.amount < 0) return false;
  return (row.trntype ?? '').toUpperCase() !== 'DEBIT';
}

// A line that can be chosen for the import.
export const importable = (row: Pick<WorkingRow, 'problem'>) => !row.problem;

// The statements of a file that holds several accounts' statements, in file
// order, with their line counts; one statement (or none named) gives one.
export interface StatementPart {
  acctid: string;
  lines: number;
}

export function statementParts(lines: readonly StatementLine[]): StatementPart[] {
  const parts = new Map<string, number>();
  for (const l of lines) parts.set(l.acctid ?? '', (parts.get(l.acctid ?? '') ?? 0) + 1);
  return [...parts].map(([acctid, n]) => ({ acctid, lines: n }));
}

export const linesOf = (lines: readonly StatementLine[], acctid: string) => lines.filter((l) => (l.acctid ?? '') === acctid);

const asStatus = (s: string | null | undefined): RowStatus | null =>
  s === 'confirmed' || s === 'pending' || s === 'scheduled' ? s : null;

// Bank lines: a line dated after the UTC today without a status of its own
// is still to come.
export function bankRows(lines: readonly StatementLine[], utcToday: string): WorkingRow[] {
  return lines.map((l) => ({
    ...blankRow(l),
    type_: isIncoming(l) ? 'income' : 'expense',
    status: asStatus(l.status) ?? (l.date > utcToday ? 'scheduled' : 'confirmed'),
  }));
}

// The lower-cased text after the name's last dot.
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export type CardReader = 'ofx' | 'sheet' | null;
export function cardReaderFor(name: string): CardReader {
  const ext = extensionOf(name);
  if (ext === 'ofx' || ext === 'qfx') return 'ofx';
  if (ext === 'xls' || ext === 'xlsx') return 'sheet';
  return null;
}

function creditSelection(rows: WorkingRow[], categories: readonly NamedCategory[]): WorkingRow[] {
  return rows.map((r) => {
    const withRule = applyCreditRule(r, categories);
    return { ...withRule, selected: importable(r) && !isCreditLike(withRule, categories) };
  });
}

export function cardRowsFromOfx(lines: readonly StatementLine[], month: string, categories: readonly NamedCategory[] = []): WorkingRow[] {
  return creditSelection(
    lines.map((l) => ({
      ...blankRow(l),
      amount: Math.abs(l.amount),
      type_: isIncoming(l) ? 'income' : 'expense',
      is_credit: isIncoming(l),
      installment_current: 1,
      installment_total: 1,
      target_invoice_month: month,
    })),
    categories,
  );
}

// A sheet line's id comes from what it says, so the same line keeps its id
// in a later statement whatever its position; equal lines are told apart by
// their order among themselves.
export function sheetLineIds(lines: readonly CardSheetLine[]): string[] {
  const seen = new Map<string, number>();
  return lines.map((l) => {
    const key = `sicredi-${l.date}|${l.description}|${l.amount_cents}|${l.installment_current}/${l.installment_total}`;
    const n = (seen.get(key) ?? 0) + 1;
    seen.set(key, n);
    return n === 1 ? key : `${key}#${n}`;
  });
}

export function cardRowsFromSheet(lines: readonly CardSheetLine[], month: string, categories: readonly NamedCategory[] = []): WorkingRow[] {
  const ids = sheetLineIds(lines);
  return creditSelection(
    lines.map((l, i) => ({
      ...blankRow({ fitid: ids[i], date: l.date, amount: l.amount_cents / 100, memo: l.description, trntype: 'DEBIT' }),
      type_: l.is_credit ? 'income' : 'expense',
      is_credit: l.is_credit,
      installment_current: l.installment_current,
      installment_total: l.installment_total,
      target_invoice_month: month,
    })),
    categories,
  );
}

// --- card credit rules -------------------------------------------------------

export function cardCategoryName(row: Pick<WorkingRow, 'category_id'>, categories: readonly NamedCategory[]): string {
  if (!row.category_id) return 'Outros';
  return categories.find((c) => c.id === row.category_id)?.name ?? row.category_id;
}

const CREDIT_WORDS = /estorno|desconto|pagamento|adiant/i;
const PAYMENT_WORDS = /pagamento|adiant/i;

const creditText = (row: Pick<WorkingRow, 'description' | 'category_id'>, categories: readonly NamedCategory[]) =>
  `${row.description} ${cardCategoryName(row, categories)}`;

export function isCreditLike(row: WorkingRow, categories: readonly NamedCategory[]): boolean {
  return !!row.is_credit || row.type_ === 'income' || CREDIT_WORDS.test(creditText(row, categories));
}

export function isPaymentLike(row: WorkingRow, categories: readonly NamedCategory[]): boolean {
  return isCreditLike(row, categories) && PAYMENT_WORDS.test(creditText(row, categories));
}

// A card row whose text names a refund, discount, payment or advance is a credit.
export function applyCreditRule(row: WorkingRow, categories: readonly NamedCategory[]): WorkingRow {
  return CREDIT_WORDS.test(creditText(row, categories)) ? { ...row, type_: 'income', is_credit: true } : row;
}

// --- target months ---------------------------------------------------------------

const SHORT_MONTHS = ['jan', 'fev', 'mar', 'abr', 'mai', 'jun', 'jul', 'ago', 'set', 'out', 'nov', 'dez'];

// "dez/26" for "2026-12".
export function shortMonth(month: string): string {
  const m = /^(\d{4})-(\d{2})$/.exec(month);
  if (!m) return month;
  return `${SHORT_MONTHS[Number(m[2]) - 1]}/${m[1].slice(2)}`;
}

// "Dezembro 2026" for "2026-12".
export function longMonth(month: string): string {
  const m = /^(\d{4})-(\d{2})$/.exec(month);
  if (!m) return month;
  return `${MONTH_NAMES[Number(m[2]) - 1]} ${m[1]}`;
}

export const rowMonth = (row: WorkingRow, globalMonth: string) => row.target_invoice_month || globalMonth;

// The month the last installment lands in: total − current months after the row's own.
export function lastInstallmentMonth(row: WorkingRow, globalMonth: string): string | null {
  const total = row.installment_total ?? 1;
  const current = row.installment_current ?? 1;
  if (total <= 1) return null;
  return addMonths(rowMonth(row, globalMonth), total - current);
}

export function clampInstallmentCount(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 1 : Math.min(36, Math.max(1, n));
}

// --- table and footers --------------------------------------------------------------

export const replaceRow = (rows: readonly WorkingRow[], next: WorkingRow) => rows.map((r) => (r.fitid === next.fitid ? next : r));

// Conciliated rows first, otherwise statement order.
export function tableOrder(rows: readonly WorkingRow[]): WorkingRow[] {
  return [...rows.filter((r) => r.conciliated), ...rows.filter((r) => !r.conciliated)];
}

export type ImportMode = 'bank' | 'card';

// "+", "−" or nothing before a row's amount.
export function amountSign(row: WorkingRow, mode: ImportMode): string {
  if (mode === 'bank') return (row.selected && row.is_credit) || row.type_ === 'income' ? '+' : '\u2212';
  return row.is_credit || row.type_ === 'income' ? '\u2212' : '';
}

export interface BankFooter {
  selected: number;
  income: number;
  outgoing: number;
}

export function bankFooter(rows: readonly WorkingRow[]): BankFooter {
  const sel = rows.filter((r) => r.selected);
  const sum = (list: WorkingRow[]) => list.reduce((s, r) => s + Math.abs(r.amount), 0);
  return {
    selected: sel.length,
    income: sum(sel.filter((r) => r.type_ === 'income')),
    outgoing: sum(sel.filter((r) => r.type_ === 'expense' || (r.type_ === 'transfer' && !r.transfer_destination_account_id))),
  };
}

export interface CardFooter {
  rows: number;
  selected: number;
  credits: number;
  creditRows: number;
  purchases: number;
  installmentRows: number;
  invoices: number;
}

export function cardFooter(rows: readonly WorkingRow[], globalMonth: string, categories: readonly NamedCategory[]): CardFooter {
  const sel = rows.filter((r) => r.selected);
  const credit = sel.filter((r) => isCreditLike(r, categories));
  const purchases = sel.filter((r) => !isCreditLike(r, categories));
  const sum = (list: WorkingRow[]) => list.reduce((s, r) => s + Math.abs(r.amount), 0);
  return {
    rows: rows.length,
    selected: sel.length,
    credits: sum(credit),
    creditRows: rows.filter((r) => isCreditLike(r, categories)).length,
    purchases: sum(purchases),
    installmentRows: sel.filter((r) => (r.installment_total ?? 1) > 1).length,
    invoices: new Set(sel.map((r) => rowMonth(r, globalMonth))).size,
  };
}

// "{n} lançamentos importados · {k} crédito/pagamento ignorados (pré-desmarcados)"
export function creditNote(rows: readonly WorkingRow[], categories: readonly NamedCategory[]): string | null {
  const k = rows.filter((r) => isCreditLike(r, categories)).length;
  if (k === 0) return null;
  const what = k === 1 ? 'crédito/pagamento' : 'créditos/pagamentos';
  return `${rows.length} lançamentos importados · ${k} ${what} ignorados (pré-desmarcados)`;
}

// --- the row dialog ---------------------------------------------------------------

export type TransferKind = 'between' | 'simple';

export interface RowForm {
  type: RowType;
  amount: string;
  description: string;
  date: string;
  status: RowStatus;
  categoryId: string;
  conciliated: boolean;
  reconcile: boolean;
  candidateId: string;
  recurrence: Recurrence;
  // "Conta" (or "Conta creditada" / "Conta origem"), and the transfer's other account
  accountField: string;
  secondField: string;
  transferKind: TransferKind;
}

const amountText = (n: number) => {
  const cents = Math.round(Math.abs(n) * 100);
  return `${Math.floor(cents / 100)},${String(cents % 100).padStart(2, '0')}`;
};

export function prefill(row: WorkingRow, importAccountId: string): RowForm {
  const incomingPair = row.type_ === 'transfer' && isIncoming(row) && !!row.transfer_destination_account_id;
  return {
    type: row.type_,
    amount: amountText(row.amount),
    description: row.description,
    date: row.date,
    status: row.status === 'pending' || row.status === 'scheduled' ? row.status : 'confirmed',
    categoryId: row.category_id ?? '',
    conciliated: row.conciliated,
    reconcile: !!row.transfer_reconcile_transaction_id,
    candidateId: row.transfer_reconcile_transaction_id ?? '',
    recurrence: row.recurrence,
    accountField: incomingPair ? (row.transfer_destination_account_id ?? '') : row.account_id || importAccountId,
    secondField: incomingPair ? row.account_id : (row.transfer_destination_account_id ?? ''),
    transferKind: row.transfer_destination_account_id ? 'between' : 'simple',
  };
}

// The dialog's check, in the order the texts are given; null when it may be saved.
export function formError(
  f: RowForm,
  row: WorkingRow,
  mode: ImportMode,
  amount: number | null,
  categories: readonly NamedCategory[],
): string | null {
  if (!f.description.trim()) return 'Descrição obrigatória';
  if (amount === null || !(amount > 0)) return 'Valor inválido';
  if (mode === 'bank' && !f.accountField) return 'Conta obrigatória';
  if (mode === 'card' && f.type === 'income' && !f.accountField) {
    const probe = { ...row, description: f.description, category_id: f.categoryId || null, type_: f.type, is_credit: true };
    if (isPaymentLike(probe, categories)) return 'Pagamento/adiantamento precisa de uma conta de origem';
  }
  if (f.type === 'transfer' && f.transferKind === 'between' && !f.secondField)
    return isIncoming(row) ? 'Selecione a conta de origem' : 'Selecione a conta de destino';
  return null;
}

// The row as the dialog leaves it; `amount` is the typed value in reais.
export function applyForm(
  row: WorkingRow,
  f: RowForm,
  amount: number,
  mode: ImportMode,
  categories: readonly NamedCategory[],
): WorkingRow {
  const between = f.type === 'transfer' && f.transferKind === 'between';
  const incoming = isIncoming(row);
  const next: WorkingRow = {
    ...row,
    type_: f.type,
    // The typed value keeps the statement's direction, which tells an
    // incoming line from an outgoing one whatever its type says.
    amount: row.amount < 0 ? -amount : amount,
    description: f.description.trim(),
    date: f.date,
    category_id: f.categoryId || null,
    status: f.status,
    conciliated: f.conciliated,
    transfer_reconcile_transaction_id: between && f.reconcile && f.candidateId ? f.candidateId : null,
    selected: !f.conciliated,
    recurrence: f.recurrence,
    transfer_destination_account_id: between ? (incoming ? f.accountField : f.secondField) : null,
    account_id: between && incoming ? f.secondField : f.accountField,
  };
  if (mode === 'card') {
    next.is_credit = f.type === 'income';
    if (!isPaymentLike(next, categories)) next.account_id = '';
    return applyCreditRule(next, categories);
  }
  return next;
}

// The categories the dialog offers for a type.
export const categoriesFor = <C extends NamedCategory>(list: readonly C[], type: RowType) =>
  list.filter((c) => c.type === type || c.type === 'both');

// --- import calls ---------------------------------------------------------------------

export interface BankImportPlan {
  singles: ImportRow[];
  series: { fitid: string; input: RecurrentTransactionInput }[];
}

export function bankImportPlan(rows: readonly WorkingRow[], importAccountId: string): BankImportPlan {
  const plan: BankImportPlan = { singles: [], series: [] };
  for (const r of rows) {
    if (!r.selected || !importable(r)) continue;
    const account = r.account_id || importAccountId;
    const transfer = r.type_ === 'transfer';
    if (r.recurrence.type === 'single') {
      plan.singles.push({
        account_id: account,
        category_id: r.category_id,
        type: r.type_,
        amount: Math.abs(r.amount),
        date: r.date,
        description: r.description,
        fitid: r.fitid,
        status: r.status ?? 'confirmed',
        transfer_destination_account_id: transfer ? r.transfer_destination_account_id : null,
        reconcile_transaction_id: transfer ? r.transfer_reconcile_transaction_id : null,
      });
    } else {
      plan.series.push({
        fitid: r.fitid,
        input: {
          account_id: account,
          category_id: r.category_id ?? null,
          type: r.type_,
          amount: Math.abs(r.amount),
          date: r.date,
          description: r.description,
          ...recurrenceFields(r.recurrence),
          transfer_destination_account_id: transfer ? r.transfer_destination_account_id : null,
          status: r.status ?? 'confirmed',
        },
      });
    }
  }
  return plan;
}

// The answer of a duplicate check, one flag per row sent, in order: recorded
// rows are marked and deselected; a row marked before (for another account or
// month) and not recorded now comes back selected.
export function markRecorded(rows: readonly WorkingRow[], sent: readonly WorkingRow[], flags: readonly { is_duplicate: boolean }[]): WorkingRow[] {
  const answer = new Map<string, boolean>();
  sent.forEach((r, i) => {
    if (i < flags.length) answer.set(r.fitid, !!flags[i].is_duplicate);
  });
  return rows.map((r) => {
    if (!answer.has(r.fitid)) return r;
    const is = !!answer.get(r.fitid);
    return { ...r, conciliated: is, selected: is ? false : r.conciliated || r.selected };
  });
}

// After an import stopped halfway: the rows already written stay marked as
// recorded and unselected.
export function markImported(rows: readonly WorkingRow[], fitids: readonly string[]): WorkingRow[] {
  const done = new Set(fitids);
  return rows.map((r) => (done.has(r.fitid) ? { ...r, conciliated: true, selected: false } : r));
}

export class ImportStop extends Error {}

// A card row as the card import and its duplicate check take it.
function cardImportRow(
  r: WorkingRow,
  globalMonth: string,
  categories: readonly NamedCategory[],
  account: string | null,
): CardImportRow {
  const cents = Math.round(Math.abs(r.amount) * 100);
  return {
    description: r.description,
    category: cardCategoryName(r, categories),
    amount_cents: isCreditLike(r, categories) ? -cents : cents,
    date: r.date,
    fitid: r.fitid || null,
    installment_current: r.installment_current ?? 1,
    installment_total: r.installment_total ?? 1,
    target_invoice_month: rowMonth(r, globalMonth),
    account_id: account,
  };
}

// Every readable card row, for the check of what the card already holds.
export const cardCheckRows = (rows: readonly WorkingRow[], globalMonth: string, categories: readonly NamedCategory[]) =>
  rows.filter(importable).map((r) => ({ row: r, line: cardImportRow(r, globalMonth, categories, null) }));

// The card import's rows; a payment without its paying account stops it.
export function cardImportRows(rows: readonly WorkingRow[], globalMonth: string, categories: readonly NamedCategory[]) {
  const out: CardImportRow[] = [];
  for (const r of rows) {
    if (!r.selected || !importable(r)) continue;
    const payment = isPaymentLike(r, categories);
    if (payment && !r.account_id) throw new ImportStop('Pagamento/adiantamento de fatura precisa de uma conta de origem.');
    out.push(cardImportRow(r, globalMonth, categories, payment ? r.account_id : null));
  }
  return out;
}
