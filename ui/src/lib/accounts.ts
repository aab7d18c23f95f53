// Account records as the accounts screen uses them, its totals and the
// commands of the new-account dialog.
import type { Card, CreateTransactionInput, Account as StoredAccount } from '../services/contract';
import { toCents } from './numbers';

// An account as the normaliser takes it: the stored record, or a copy of it
// with fields missing or in an older form (a number for a flag, the balance
// in reais only, `account_type` for `type`).
type Loose = 'id' | 'name' | 'balance_cents' | 'balance' | 'counts_as_patrimony';
export type RawAccount = Pick<StoredAccount, 'id' | 'name'> &
  Partial<Omit<StoredAccount, Loose>> & {
    account_type?: string;
    balance_cents?: number | null;
    balance?: number | null;
    counts_as_patrimony?: boolean | number | null;
  };

export interface Account extends RawAccount {
  type: string;
  account_type: string;
  balance_cents: number;
  balance: number;
  account_subtype: string;
  parent_account_id: string | null;
  counts_as_patrimony: boolean;
  sub_accounts: Account[];
}

export function normaliseAccounts(raw: readonly RawAccount[]): Account[] {
  const list: Account[] = raw.map((r) => {
    const type = (r.type ?? r.account_type ?? '') as string;
    const cents =
      typeof r.balance_cents === 'number' ? r.balance_cents : Math.round((typeof r.balance === 'number' ? r.balance : 0) * 100);
    return {
      ...r,
      type,
      account_type: r.account_type ?? type,
      balance_cents: cents,
      balance: typeof r.balance === 'number' ? r.balance : cents / 100,
      account_subtype: r.account_subtype ?? (type === 'savings' ? 'savings' : 'checking'),
      parent_account_id: r.parent_account_id ?? null,
      counts_as_patrimony: !!r.counts_as_patrimony,
      sub_accounts: [],
    };
  });
  for (const a of list) a.sub_accounts = list.filter((c) => c.parent_account_id === a.id);
  return list;
}

export const isCardType = (a: { account_type?: string; type?: string }) => {
  const t = a.account_type ?? a.type;
  return t === 'credit' || t === 'credit_card';
};

export interface AccountTotals {
  available: number;
  patrimony: number;
  cardInvoices: number;
}

export function accountTotals(accounts: readonly Account[]): AccountTotals {
  const t = { available: 0, patrimony: 0, cardInvoices: 0 };
  for (const a of accounts) {
    if (isCardType(a)) t.cardInvoices += a.balance_cents;
    else if (a.counts_as_patrimony) t.patrimony += a.balance_cents;
    else t.available += a.balance_cents;
  }
  return t;
}

export const TYPE_LABELS: Readonly<Record<string, string>> = {
  checking: 'Conta Corrente',
  savings: 'Poupança',
  digital: 'Conta Digital',
  cash: 'Dinheiro',
  investment: 'Investimento',
  credit: 'Cartão (legado)',
  credit_card: 'Conta Cartão',
};

export const SUBTYPE_LABELS: Readonly<Record<string, string>> = {
  checking: 'Corrente',
  savings: 'Poupança',
  capitalization: 'Capitalização',
  quota: 'Cotas',
};

export const NEW_ACCOUNT_TYPES: readonly [string, string][] = [
  ['checking', 'Conta Corrente'],
  ['savings', 'Poupança'],
  ['digital', 'Conta Digital'],
  ['cash', 'Dinheiro / Carteira'],
  ['investment', 'Investimento'],
  ['credit_card', 'Conta Cartão'],
];

export const CARD_BRANDS: readonly [string, string][] = [
  ['visa', 'Visa'],
  ['mastercard', 'Mastercard'],
  ['elo', 'Elo'],
  ['amex', 'Amex'],
  ['hipercard', 'Hipercard'],
  ['other', 'Outra'],
];

export const patrimonySubtype = (s: string) => s === 'capitalization' || s === 'quota';

// A card day typed in the form: 1..31, anything else 1.
export function clampDay(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 1 : Math.min(31, Math.max(1, n));
}

// The "Saldo anterior" transaction that backs a balance on a date.
export function openingBalanceTx(accountId: string, reais: number, date: string): CreateTransactionInput {
  return {
    account_id: accountId,
    transaction_type: reais >= 0 ? 'income' : 'expense',
    amount_cents: toCents(Math.abs(reais)),
    description: 'Saldo anterior',
    category: 'cat-other',
    date,
  };
}

export interface NewAccountForm {
  name: string;
  type: string;
  balance: number;
  balanceDate: string;
  color: string;
  bankSlug: string;
}

// The create_account input. A dated balance travels as the reference and
// its own "Saldo anterior" transaction, so the account starts at 0; a card
// account's balance comes from its invoices.
export function createAccountInput(f: NewAccountForm) {
  const card = f.type === 'credit_card';
  const dated = !!f.balanceDate && !card;
  return {
    name: f.name.trim(),
    type: f.type,
    balance_cents: dated || card ? 0 : toCents(f.balance),
    color: f.color,
    bank_slug: f.bankSlug || null,
    balance_reference_cents: dated ? toCents(f.balance) : null,
    balance_reference_date: dated ? f.balanceDate : null,
  };
}

export function needsOpeningTx(f: NewAccountForm): boolean {
  return !!f.balanceDate && f.balance !== 0 && f.type !== 'credit_card';
}

// The card fields an account carries once its card is known.
export function withCardFields<A extends { bank_slug?: string | null }>(account: A, card: Card) {
  return {
    ...account,
    card_id: card.id,
    card_last_four: card.last_four ?? null,
    card_brand: card.brand ?? null,
    credit_limit_cents: card.credit_limit_cents ?? null,
    closing_day: card.closing_day ?? null,
    due_day: card.due_day ?? null,
    linked_account_id: card.linked_account_id ?? null,
    current_invoice_total_cents: card.current_invoice_total_cents ?? null,
    current_invoice_status: card.current_invoice_status ?? null,
    current_invoice_id: card.current_invoice_id ?? null,
    bank_slug: card.bank_slug ?? account.bank_slug ?? null,
  };
}
