#pragma once
// The statements that create and extend the schema. Tables are created with
// their original columns; later columns are added one ALTER at a time so that
// files written by earlier versions reach the same shape. What the rows must
// keep once written (pairs, tags, marks): docs/ledger.md.
#include <string_view>

namespace morva::db::schema_sql {

// Base batch: journal mode, foreign keys, the first schema's tables and the
// first indexes (the bank category seeds follow it).
inline constexpr std::string_view kBase = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA foreign_keys=ON;

CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT NOT NULL CHECK(type IN ('checking','savings','digital','cash','investment','credit','credit_card')),
  balance_cents INTEGER NOT NULL DEFAULT 0,
  color TEXT NOT NULL DEFAULT '#a3e635',
  icon TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  parent_account_id TEXT REFERENCES accounts(id) ON DELETE CASCADE,
  account_subtype TEXT CHECK(account_subtype IN ('checking','savings','capitalization','quota')) DEFAULT 'checking',
  counts_as_patrimony INTEGER NOT NULL DEFAULT 0,
  balance_reference_cents INTEGER,
  balance_reference_date TEXT
);

CREATE TABLE IF NOT EXISTS transactions (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  type TEXT NOT NULL CHECK(type IN ('income','expense','transfer')),
  amount_cents INTEGER NOT NULL,
  description TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT 'outros',
  date TEXT NOT NULL,
  notes TEXT,
  created_at TEXT NOT NULL,
  FOREIGN KEY (account_id) REFERENCES accounts(id)
);

CREATE TABLE IF NOT EXISTS categories (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  color TEXT NOT NULL DEFAULT '#94a3b8',
  icon TEXT,
  type TEXT NOT NULL CHECK(type IN ('income','expense','both'))
);

CREATE TABLE IF NOT EXISTS cards (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  last_four TEXT,
  brand TEXT NOT NULL DEFAULT 'visa',
  color TEXT NOT NULL DEFAULT '#a3e635',
  credit_limit_cents INTEGER NOT NULL DEFAULT 0,
  closing_day INTEGER NOT NULL DEFAULT 1,
  due_day INTEGER NOT NULL DEFAULT 10,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS card_invoices (
  id TEXT PRIMARY KEY,
  card_id TEXT NOT NULL REFERENCES cards(id) ON DELETE CASCADE,
  reference_month TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open',
  total_cents INTEGER NOT NULL DEFAULT 0,
  due_date TEXT NOT NULL,
  closed_at TEXT,
  paid_at TEXT,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS card_transactions (
  id TEXT PRIMARY KEY,
  card_id TEXT NOT NULL REFERENCES cards(id) ON DELETE CASCADE,
  invoice_id TEXT REFERENCES card_invoices(id),
  description TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT 'Outros',
  amount_cents INTEGER NOT NULL,
  date TEXT NOT NULL,
  installment_current INTEGER DEFAULT 1,
  installment_total INTEGER DEFAULT 1,
  fitid TEXT,
  notes TEXT,
  status TEXT NOT NULL DEFAULT 'pending',
  created_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_card_transactions_card_id ON card_transactions(card_id);
CREATE INDEX IF NOT EXISTS idx_card_transactions_invoice_id ON card_transactions(invoice_id);
CREATE INDEX IF NOT EXISTS idx_card_invoices_card_id ON card_invoices(card_id);

CREATE TABLE IF NOT EXISTS loans (
  id TEXT PRIMARY KEY,
  operation_type TEXT NOT NULL CHECK(operation_type IN ('loan','store_credit')),
  creditor TEXT NOT NULL,
  description TEXT NOT NULL,
  contract_number TEXT,
  linked_account_id TEXT NOT NULL REFERENCES accounts(id),
  principal_cents INTEGER NOT NULL DEFAULT 0,
  total_financed_cents INTEGER NOT NULL DEFAULT 0,
  installment_count INTEGER NOT NULL DEFAULT 1,
  amortization_method TEXT NOT NULL DEFAULT 'spv',
  interest_rate_monthly_bps INTEGER,
  cet_annual_bps INTEGER,
  iof_cents INTEGER NOT NULL DEFAULT 0,
  fees_cents INTEGER NOT NULL DEFAULT 0,
  first_due_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS loan_installments (
  id TEXT PRIMARY KEY,
  loan_id TEXT NOT NULL REFERENCES loans(id) ON DELETE CASCADE,
  installment_no INTEGER NOT NULL,
  due_date TEXT NOT NULL,
  amount_cents INTEGER NOT NULL,
  principal_cents INTEGER NOT NULL DEFAULT 0,
  interest_cents INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'pending',
  paid_at TEXT,
  transaction_id TEXT,
  created_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_loans_account ON loans(linked_account_id);
CREATE INDEX IF NOT EXISTS idx_loan_installments_loan ON loan_installments(loan_id);
CREATE INDEX IF NOT EXISTS idx_loan_installments_due ON loan_installments(due_date);

CREATE TABLE IF NOT EXISTS investments (
  id TEXT PRIMARY KEY,
  investment_type TEXT NOT NULL CHECK(investment_type IN ('fixed_income','treasury','fund','stock','crypto','savings','other')),
  institution TEXT NOT NULL,
  name TEXT NOT NULL,
  linked_account_id TEXT NOT NULL REFERENCES accounts(id),
  invested_cents INTEGER NOT NULL DEFAULT 0,
  current_value_cents INTEGER NOT NULL DEFAULT 0,
  annual_rate_bps INTEGER,
  start_date TEXT NOT NULL,
  maturity_date TEXT,
  liquidity TEXT,
  status TEXT NOT NULL DEFAULT 'active' CHECK(status IN ('active','redeemed')),
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_investments_account ON investments(linked_account_id);
CREATE INDEX IF NOT EXISTS idx_investments_status ON investments(status);
CREATE INDEX IF NOT EXISTS idx_investments_maturity ON investments(maturity_date);
)sql";

// The bank-side seeds: written with the base tables (before the product
// column exists, whose default then makes them "transactions"), and again by
// the local wipe.
inline constexpr std::string_view kBankCategorySeeds = R"sql(
INSERT OR IGNORE INTO categories (id, name, color, icon, type) VALUES
  ('cat-food', 'Alimentacao', '#f97316', 'utensils', 'expense'),
  ('cat-transport', 'Transporte', '#3b82f6', 'car', 'expense'),
  ('cat-health', 'Saude', '#22c55e', 'heart-pulse', 'expense'),
  ('cat-housing', 'Moradia', '#a855f7', 'home', 'expense'),
  ('cat-leisure', 'Lazer', '#ec4899', 'gamepad-2', 'expense'),
  ('cat-education', 'Educacao', '#06b6d4', 'graduation-cap', 'expense'),
  ('cat-salary', 'Salario', '#22c55e', 'banknote', 'income'),
  ('cat-other', 'Outros', '#94a3b8', 'circle', 'both');
)sql";

// Run one at a time; each must succeed.
inline constexpr std::string_view kTransactionIndexes[] = {
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_account_id ON transactions(account_id))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_acct_date_st ON transactions(account_id, date, status))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_date_status ON transactions(date, status))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_transfer_link ON transactions(transfer_link_id))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_notes ON transactions(notes))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_type_role ON transactions(type, transfer_role))sql",
};

// The accounts table as it stands today, built beside the old one when the
// old definition predates card accounts. Same columns, same order as a new file.
inline constexpr std::string_view kCreateAccountsNew = R"sql(
CREATE TABLE accounts_new (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT NOT NULL CHECK(type IN ('checking','savings','digital','cash','investment','credit','credit_card')),
  balance_cents INTEGER NOT NULL DEFAULT 0,
  color TEXT NOT NULL DEFAULT '#a3e635',
  icon TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  parent_account_id TEXT REFERENCES accounts(id) ON DELETE CASCADE,
  account_subtype TEXT CHECK(account_subtype IN ('checking','savings','capitalization','quota')) DEFAULT 'checking',
  counts_as_patrimony INTEGER NOT NULL DEFAULT 0,
  balance_reference_cents INTEGER,
  balance_reference_date TEXT,
  bank_slug TEXT
)
)sql";

// Columns of kCreateAccountsNew, in order. The first nine are always copied
// (an old table without them cannot be rebuilt); the rest when the old table has them.
inline constexpr std::string_view kAccountsColumns[] = {
    "id",
    "name",
    "type",
    "balance_cents",
    "color",
    "icon",
    "is_active",
    "created_at",
    "updated_at",
    "parent_account_id",
    "account_subtype",
    "counts_as_patrimony",
    "balance_reference_cents",
    "balance_reference_date",
    "bank_slug",
};
inline constexpr int kAccountsBaseColumns = 9;

inline constexpr std::string_view kSubtypeNormalisation = R"sql(
UPDATE accounts
   SET account_subtype = CASE WHEN type = 'savings' THEN 'savings' ELSE 'checking' END
 WHERE account_subtype IS NULL OR account_subtype = '';
UPDATE accounts
   SET counts_as_patrimony = CASE WHEN account_subtype IN ('capitalization','quota') THEN 1 ELSE 0 END
 WHERE counts_as_patrimony IS NOT CASE WHEN account_subtype IN ('capitalization','quota') THEN 1 ELSE 0 END;
)sql";

inline constexpr std::string_view kCardTransactionIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_card_txn_group ON card_transactions(installment_group_id);
CREATE INDEX IF NOT EXISTS idx_card_txn_status ON card_transactions(status);
)sql";

inline constexpr std::string_view kCategoryBatch = R"sql(
UPDATE categories SET product = 'transactions' WHERE product IS NULL OR product = '';
CREATE INDEX IF NOT EXISTS idx_categories_product_parent ON categories(product, parent_id);
)sql";

inline constexpr std::string_view kCardCategorySeeds = R"sql(
INSERT OR IGNORE INTO categories (id, name, color, icon, type, product) VALUES
  ('card-food', 'Alimentacao', '#f97316', 'utensils', 'expense', 'cards'),
  ('card-market', 'Mercado', '#22c55e', 'shopping', 'expense', 'cards'),
  ('card-transport', 'Transporte', '#3b82f6', 'car', 'expense', 'cards'),
  ('card-health', 'Saude', '#22c55e', 'heart', 'expense', 'cards'),
  ('card-leisure', 'Lazer', '#ec4899', 'gamepad', 'expense', 'cards'),
  ('card-services', 'Servicos', '#06b6d4', 'receipt', 'expense', 'cards'),
  ('card-travel', 'Viagens', '#a855f7', 'plane', 'expense', 'cards'),
  ('card-refund', 'Estorno', '#6ef089', 'undo', 'income', 'cards'),
  ('card-other', 'Outros', '#94a3b8', 'circle', 'both', 'cards');
)sql";

inline constexpr std::string_view kLoanCategory = R"sql(
INSERT OR IGNORE INTO categories (id, name, color, icon, type, product) VALUES
  ('loan-payment', 'Emprestimos e Crediario', '#ffb547', 'landmark', 'expense', 'loans');
)sql";

inline constexpr std::string_view kUsuario = R"sql(
CREATE TABLE IF NOT EXISTS usuario (
  id INTEGER PRIMARY KEY DEFAULT 1,
  nome TEXT NOT NULL,
  nascimento TEXT NOT NULL,
  celular TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  foto TEXT,
  data_cadastro TEXT NOT NULL,
  primeiro_acesso INTEGER NOT NULL DEFAULT 1,
  email_enviado INTEGER NOT NULL DEFAULT 0
);
)sql";

// The notifications batch runs in three parts so the seed row can take the
// clock's time as a parameter.
inline constexpr std::string_view kNotificationPreferences = R"sql(
CREATE TABLE IF NOT EXISTS notification_preferences (
  id INTEGER PRIMARY KEY CHECK(id = 1),
  enabled INTEGER NOT NULL DEFAULT 1,
  notify_due_day INTEGER NOT NULL DEFAULT 1,
  notify_upcoming_expenses INTEGER NOT NULL DEFAULT 1,
  notify_upcoming_income INTEGER NOT NULL DEFAULT 1,
  notify_card_invoices INTEGER NOT NULL DEFAULT 1,
  notify_loans INTEGER NOT NULL DEFAULT 1,
  notify_budgets INTEGER NOT NULL DEFAULT 1,
  smart_notifications INTEGER NOT NULL DEFAULT 1,
  quiet_hours_start TEXT NOT NULL DEFAULT '21:00',
  quiet_hours_end TEXT NOT NULL DEFAULT '08:00',
  advance_days_expense INTEGER NOT NULL DEFAULT 3,
  advance_days_income INTEGER NOT NULL DEFAULT 1,
  max_native_per_day INTEGER NOT NULL DEFAULT 2,
  updated_at TEXT NOT NULL
)
)sql";

// notify_budgets is left to its default (1): older tables gain that column
// only after this insert.
inline constexpr std::string_view kNotificationPreferencesSeed = R"sql(
INSERT OR IGNORE INTO notification_preferences
  (id, enabled, notify_due_day, notify_upcoming_expenses, notify_upcoming_income,
   notify_card_invoices, notify_loans, smart_notifications, quiet_hours_start,
   quiet_hours_end, advance_days_expense, advance_days_income, max_native_per_day, updated_at)
VALUES (1, 1, 1, 1, 1, 1, 1, 1, '21:00', '08:00', 3, 1, 2, ?1)
)sql";

inline constexpr std::string_view kNotificationEvents = R"sql(
CREATE TABLE IF NOT EXISTS notification_events (
  id TEXT PRIMARY KEY,
  source_key TEXT NOT NULL UNIQUE,
  source_type TEXT NOT NULL,
  source_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  amount_cents INTEGER,
  due_date TEXT NOT NULL,
  severity TEXT NOT NULL DEFAULT 'info',
  status TEXT NOT NULL DEFAULT 'unread',
  read_at TEXT,
  dismissed_at TEXT,
  snoozed_until TEXT,
  delivered_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_notification_events_due ON notification_events(due_date, status);
CREATE INDEX IF NOT EXISTS idx_notification_events_status ON notification_events(status, dismissed_at, snoozed_until);
)sql";

inline constexpr std::string_view kCardsWithoutAccount = R"sql(
SELECT id, name FROM cards WHERE credit_card_account_id IS NULL
)sql";

inline constexpr std::string_view kFindCardAccountByName = R"sql(
SELECT id FROM accounts WHERE name = ?1 AND type = 'credit_card' AND is_active = 1 LIMIT 1
)sql";

inline constexpr std::string_view kInsertCardAccount = R"sql(
INSERT INTO accounts (id, name, type, balance_cents, color, is_active, created_at, updated_at)
VALUES (?1, ?2, 'credit_card', 0, '#a3e635', 1, ?3, ?3)
)sql";

inline constexpr std::string_view kLinkCardAccount = R"sql(
UPDATE cards SET credit_card_account_id = ?1 WHERE id = ?2
)sql";

inline constexpr std::string_view kBudgets = R"sql(
CREATE TABLE IF NOT EXISTS budgets (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  month TEXT NOT NULL,
  amount_cents INTEGER NOT NULL,
  alert_threshold INTEGER NOT NULL DEFAULT 90,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS budget_categories (
  budget_id TEXT NOT NULL REFERENCES budgets(id) ON DELETE CASCADE,
  product TEXT NOT NULL CHECK(product IN ('transactions','cards')),
  category_id TEXT NOT NULL REFERENCES categories(id),
  PRIMARY KEY (budget_id, product, category_id)
);
CREATE INDEX IF NOT EXISTS idx_budgets_month ON budgets(month);
CREATE INDEX IF NOT EXISTS idx_budget_categories_budget ON budget_categories(budget_id);
)sql";

inline constexpr std::string_view kCountCardsWithoutAccount = R"sql(
SELECT COUNT(*) FROM cards WHERE credit_card_account_id IS NULL
)sql";

// The card-account backfill in SQL: one account per card still without one
// (random v4 ids made by SQLite), then each such card takes the newest card
// account of its name.
inline constexpr std::string_view kMigrationIInsert = R"sql(
INSERT INTO accounts (id, name, type, balance_cents, color, created_at, updated_at)
SELECT lower(hex(randomblob(4))) || '-' ||
       lower(hex(randomblob(2))) || '-4' ||
       substr(lower(hex(randomblob(2))), 2) || '-' ||
       substr('89ab', 1 + (random() & 3), 1) ||
       substr(lower(hex(randomblob(2))), 2) || '-' ||
       lower(hex(randomblob(6))),
       c.name, 'credit_card', 0, '#6366f1', ?1, ?1
  FROM cards c
 WHERE c.credit_card_account_id IS NULL
)sql";

inline constexpr std::string_view kMigrationIUpdate = R"sql(
UPDATE cards
   SET credit_card_account_id = (
         SELECT a.id FROM accounts a
          WHERE a.type = 'credit_card' AND a.name = cards.name
          ORDER BY a.created_at DESC LIMIT 1)
 WHERE credit_card_account_id IS NULL
)sql";

inline constexpr std::string_view kInvoicePayments = R"sql(
CREATE TABLE IF NOT EXISTS invoice_payments (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES card_invoices(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  amount_cents INTEGER NOT NULL DEFAULT 0,
  payment_date TEXT NOT NULL,
  is_paid INTEGER NOT NULL DEFAULT 0,
  transaction_id TEXT REFERENCES transactions(id),
  updated_at TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_invoice_payments_invoice ON invoice_payments(invoice_id);
CREATE INDEX IF NOT EXISTS idx_invoice_payments_account ON invoice_payments(account_id);
)sql";

// Receiving legs of invoice payments carry the credit tag. The prefix is
// compared exactly (LIKE would ignore case and treat "_" as a wildcard).
inline constexpr std::string_view kCreditTagRepair = R"sql(
UPDATE transactions
   SET notes = 'CARD_INVOICE_CREDIT:' || substr(notes, 22)
 WHERE type = 'transfer' AND transfer_role = 'in'
   AND substr(notes, 1, 21) = 'CARD_INVOICE_PAYMENT:'
)sql";

// Only takes effect when the table above could not be created.
inline constexpr std::string_view kInvoicePaymentsSecondForm = R"sql(
CREATE TABLE IF NOT EXISTS invoice_payments (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES card_invoices(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  amount_cents INTEGER NOT NULL,
  paid_at TEXT NOT NULL,
  transaction_id TEXT,
  card_account_tx_id TEXT,
  notes TEXT
);
CREATE INDEX IF NOT EXISTS idx_invoice_payments_invoice ON invoice_payments(invoice_id);
)sql";

// Speed only: statement-import duplicate checks, series edits, category
// reports, the purchases in date order, the invoices of a month, and one
// account's rows over a period.
inline constexpr std::string_view kSpeedIndexes[] = {
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_fitid ON transactions(fitid))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_recurrence_group ON transactions(recurrence_group_id))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_card_transactions_fitid ON card_transactions(fitid))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_card_transactions_category_date ON card_transactions(category, date))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_card_transactions_date ON card_transactions(date, created_at))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_card_invoices_month ON card_invoices(reference_month))sql",
    // Every column that the period views, the statement's count and sums and
    // the balance recomputation read: an account's rows of a period are one
    // stretch of this index, and the table is never visited for them.
    // The lists' newest-first order (date, then the moment of entry) with the
    // account each row joins: a page is read in order, and rows skipped to
    // reach a later page are never read from the table.
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_order
            ON transactions(date, created_at, id, account_id))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_period
            ON transactions(account_id, date, status, type, amount_cents,
              transfer_destination_account_id, transfer_role, category))sql",
    // Transfer rows by link, receiving before sending, with every column the
    // pair repair compares: its check reads this index alone.
    R"sql(CREATE INDEX IF NOT EXISTS idx_transactions_transfer_pairs
            ON transactions(transfer_link_id, transfer_role, id, account_id,
              transfer_destination_account_id, amount_cents, description, category, date, notes,
              recurrence_type, recurrence_interval, recurrence_count, recurrence_current,
              recurrence_group_id, status, created_at, type)
            WHERE type = 'transfer')sql",
};

// Indexes that a speed index above has taken over, dropped once those exist:
// the balance recomputation's columns are all in the period index.
inline constexpr std::string_view kRetiredSpeedIndexes = R"sql(
DROP INDEX IF EXISTS idx_transactions_balance;
)sql";

// Where the card housekeeping may find work: every write that can change
// what the continuation of recurring purchases does marks the recurring group
// it touched, and that step visits only the marked groups; every other write
// the housekeeping reads marks what it touched: the invoice of a purchase (or
// the purchase itself while it has no invoice), the invoice itself, the
// invoice of a credit row on the bank side, the card whose closing or due
// day changed. The other steps then visit only those, on a day already gone
// over whole. A run leaves one "day" mark behind; finding only that, of
// today, the next run has nothing to do. An "all" mark sends it over
// everything once (a file that had no marks yet), as does a "touch" mark an
// earlier build left without saying what it touched. Kept in the file so
// that writes from every connection count. A key may be marked more than
// once; rowids only grow, so a run can tell the marks it read from later ones.
inline constexpr std::string_view kCardRefreshMarksTable = R"sql(
CREATE TABLE card_refresh_marks (
  kind TEXT NOT NULL,
  key TEXT NOT NULL
);
INSERT INTO card_refresh_marks (kind, key) VALUES ('all', '');
)sql";

// Plain inserts: no conflict clause, which the writing statement's own would
// override inside a trigger.
inline constexpr std::string_view kCardRefreshMarkTriggers = R"sql(
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_purchase_insert
AFTER INSERT ON card_transactions WHEN NEW.installment_group_id IS NOT NULL
BEGIN
  INSERT INTO card_refresh_marks (kind, key) VALUES ('group', NEW.installment_group_id);
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_purchase_update
AFTER UPDATE OF installment_group_id, status, date, recurrence_months, invoice_id, card_id
ON card_transactions
BEGIN
  INSERT INTO card_refresh_marks (kind, key) SELECT 'group', OLD.installment_group_id WHERE OLD.installment_group_id IS NOT NULL
    UNION ALL SELECT 'group', NEW.installment_group_id
    WHERE NEW.installment_group_id IS NOT NULL AND NEW.installment_group_id IS NOT OLD.installment_group_id;
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_purchase_delete
AFTER DELETE ON card_transactions WHEN OLD.installment_group_id IS NOT NULL
BEGIN
  INSERT INTO card_refresh_marks (kind, key) VALUES ('group', OLD.installment_group_id);
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_invoice_insert
AFTER INSERT ON card_invoices
BEGIN
  INSERT INTO card_refresh_marks (kind, key) SELECT 'group', installment_group_id FROM card_transactions
    WHERE invoice_id = NEW.id AND installment_group_id IS NOT NULL;
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_invoice_month
AFTER UPDATE OF id, reference_month ON card_invoices
BEGIN
  INSERT INTO card_refresh_marks (kind, key) SELECT 'group', installment_group_id FROM card_transactions
    WHERE invoice_id IN (OLD.id, NEW.id) AND installment_group_id IS NOT NULL;
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_invoice_delete
AFTER DELETE ON card_invoices
BEGIN
  INSERT INTO card_refresh_marks (kind, key) SELECT 'group', installment_group_id FROM card_transactions
    WHERE invoice_id = OLD.id AND installment_group_id IS NOT NULL;
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_card_delete
AFTER DELETE ON cards
BEGIN
  INSERT INTO card_refresh_marks (kind, key) SELECT 'group', installment_group_id FROM card_transactions
    WHERE card_id = OLD.id AND installment_group_id IS NOT NULL;
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_card_id
AFTER UPDATE OF id ON cards
BEGIN
  INSERT INTO card_refresh_marks (kind, key) SELECT 'group', installment_group_id FROM card_transactions
    WHERE card_id IN (OLD.id, NEW.id) AND installment_group_id IS NOT NULL;
END;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_purchase_insert;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_purchase_update;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_purchase_delete;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_invoice_insert;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_invoice_update;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_invoice_delete;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_card_insert;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_card_update;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_card_delete;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_credit_insert;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_credit_update;
DROP TRIGGER IF EXISTS card_refresh_mark_touch_credit_delete;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_visit_purchase_insert
AFTER INSERT ON card_transactions
BEGIN
  INSERT INTO card_refresh_marks (kind, key)
    SELECT 'invoice', NEW.invoice_id WHERE NEW.invoice_id IS NOT NULL
    UNION ALL SELECT 'purchase', NEW.id WHERE NEW.invoice_id IS NULL;
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_visit_purchase_update
AFTER UPDATE OF id, installment_group_id, status, date, invoice_id, card_id ON card_transactions
BEGIN
  INSERT INTO card_refresh_marks (kind, key)
    SELECT 'invoice', OLD.invoice_id WHERE OLD.invoice_id IS NOT NULL
    UNION ALL SELECT 'invoice', NEW.invoice_id
     WHERE NEW.invoice_id IS NOT NULL AND NEW.invoice_id IS NOT OLD.invoice_id
    UNION ALL SELECT 'purchase', NEW.id WHERE NEW.invoice_id IS NULL;
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_visit_purchase_delete
AFTER DELETE ON card_transactions WHEN OLD.invoice_id IS NOT NULL
BEGIN
  INSERT INTO card_refresh_marks (kind, key) VALUES ('invoice', OLD.invoice_id);
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_visit_invoice_insert
AFTER INSERT ON card_invoices
BEGIN
  INSERT INTO card_refresh_marks (kind, key) VALUES ('invoice', NEW.id);
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_visit_invoice_update
AFTER UPDATE ON card_invoices
BEGIN
  INSERT INTO card_refresh_marks (kind, key) SELECT 'invoice', NEW.id
    UNION ALL SELECT 'invoice', OLD.id WHERE OLD.id IS NOT NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_visit_card_update
AFTER UPDATE OF id, closing_day, due_day ON cards
BEGIN
  INSERT INTO card_refresh_marks (kind, key) SELECT 'card', NEW.id
    UNION ALL SELECT 'card', OLD.id WHERE OLD.id IS NOT NEW.id;
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_visit_credit_insert
AFTER INSERT ON transactions WHEN substr(NEW.notes, 1, 20) = 'CARD_INVOICE_CREDIT:'
BEGIN
  INSERT INTO card_refresh_marks (kind, key) VALUES ('invoice', substr(NEW.notes, 21));
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_visit_credit_update
AFTER UPDATE OF notes, amount_cents, status ON transactions
WHEN substr(OLD.notes, 1, 20) = 'CARD_INVOICE_CREDIT:'
  OR substr(NEW.notes, 1, 20) = 'CARD_INVOICE_CREDIT:'
BEGIN
  INSERT INTO card_refresh_marks (kind, key)
    SELECT 'invoice', substr(OLD.notes, 21) WHERE substr(OLD.notes, 1, 20) = 'CARD_INVOICE_CREDIT:'
    UNION ALL SELECT 'invoice', substr(NEW.notes, 21)
     WHERE substr(NEW.notes, 1, 20) = 'CARD_INVOICE_CREDIT:' AND NEW.notes IS NOT OLD.notes;
END;
CREATE TRIGGER IF NOT EXISTS card_refresh_mark_visit_credit_delete
AFTER DELETE ON transactions WHEN substr(OLD.notes, 1, 20) = 'CARD_INVOICE_CREDIT:'
BEGIN
  INSERT INTO card_refresh_marks (kind, key) VALUES ('invoice', substr(OLD.notes, 21));
END;
)sql";

}  // namespace morva::db::schema_sql
