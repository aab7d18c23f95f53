// The current schema, written out by hand, and the checks of a new file.
#include <algorithm>

#include "schema_fixture.hpp"

namespace morva::testing_db {
namespace {

using Columns = std::vector<std::string>;

// Expected columns per table, each string spelled as columns_of builds it: name, type, then NOT
// NULL, DEFAULT and PK in that order. SQLite reports a default as its SQL text, so text defaults
// keep their quotes, and 'DEFAULT NULL' stands only where the default is declared outright; a
// column with no default clause shows nothing. A TEXT primary key does not imply NOT NULL in
// SQLite, hence 'id TEXT PK', while budget_categories declares NOT NULL on each part of its
// three-column key. A new table needs an entry both here and in golden_foreign_keys.
const std::map<std::string, Columns>& golden_columns() {
  // Built on the first call and kept until the program ends, so the returned reference, and the
  // references the range loops take into it, stay valid.
  static const std::map<std::string, Columns> g = {
      {"accounts",
       {"id TEXT PK", "name TEXT NOT NULL", "type TEXT NOT NULL",
        "balance_cents INTEGER NOT NULL DEFAULT 0", "color TEXT NOT NULL DEFAULT '#a3e635'",
        "icon TEXT", "is_active INTEGER NOT NULL DEFAULT 1", "created_at TEXT NOT NULL",
        "updated_at TEXT NOT NULL", "parent_account_id TEXT",
        "account_subtype TEXT DEFAULT 'checking'", "counts_as_patrimony INTEGER NOT NULL DEFAULT 0",
        "balance_reference_cents INTEGER", "balance_reference_date TEXT", "bank_slug TEXT"}},
      {"transactions",
       {"id TEXT PK",
        "account_id TEXT NOT NULL",
        "type TEXT NOT NULL",
        "amount_cents INTEGER NOT NULL",
        "description TEXT NOT NULL",
        "category TEXT NOT NULL DEFAULT 'outros'",
        "date TEXT NOT NULL",
        "notes TEXT",
        "created_at TEXT NOT NULL",
        "recurrence_type TEXT DEFAULT 'single'",
        "recurrence_interval INTEGER DEFAULT NULL",
        "recurrence_count INTEGER DEFAULT NULL",
        "recurrence_current INTEGER DEFAULT NULL",
        "recurrence_group_id TEXT DEFAULT NULL",
        "fitid TEXT",
        "status TEXT NOT NULL DEFAULT 'confirmed'",
        "transfer_destination_account_id TEXT",
        "transfer_link_id TEXT",
        "transfer_role TEXT",
        "transfer_kind TEXT",
        "updated_at TEXT",
        "invoice_payment_id TEXT",
        "is_invoice_payment INTEGER NOT NULL DEFAULT 0"}},
      {"categories",
       {"id TEXT PK", "name TEXT NOT NULL", "color TEXT NOT NULL DEFAULT '#94a3b8'", "icon TEXT",
        "type TEXT NOT NULL", "product TEXT NOT NULL DEFAULT 'transactions'", "parent_id TEXT"}},
      {"cards",
       {"id TEXT PK", "name TEXT NOT NULL", "last_four TEXT", "brand TEXT NOT NULL DEFAULT 'visa'",
        "color TEXT NOT NULL DEFAULT '#a3e635'", "credit_limit_cents INTEGER NOT NULL DEFAULT 0",
        "closing_day INTEGER NOT NULL DEFAULT 1", "due_day INTEGER NOT NULL DEFAULT 10",
        "created_at TEXT NOT NULL", "linked_account_id TEXT", "bank_slug TEXT",
        "credit_account_id TEXT", "credit_card_account_id TEXT"}},
      {"card_invoices",
       {"id TEXT PK", "card_id TEXT NOT NULL", "reference_month TEXT NOT NULL",
        "status TEXT NOT NULL DEFAULT 'open'", "total_cents INTEGER NOT NULL DEFAULT 0",
        "due_date TEXT NOT NULL", "closed_at TEXT", "paid_at TEXT", "created_at TEXT NOT NULL",
        "reopened_at TEXT", "amount_paid_cents INTEGER NOT NULL DEFAULT 0",
        "payment_account_id TEXT", "advance_payment_cents INTEGER NOT NULL DEFAULT 0"}},
      // Where the card housekeeping has work: kept by triggers.
      {"card_refresh_marks", {"kind TEXT NOT NULL", "key TEXT NOT NULL"}},
      {"card_transactions",
       {"id TEXT PK", "card_id TEXT NOT NULL", "invoice_id TEXT", "description TEXT NOT NULL",
        "category TEXT NOT NULL DEFAULT 'Outros'", "amount_cents INTEGER NOT NULL",
        "date TEXT NOT NULL", "installment_current INTEGER DEFAULT 1",
        "installment_total INTEGER DEFAULT 1", "fitid TEXT", "notes TEXT",
        "status TEXT NOT NULL DEFAULT 'pending'", "created_at TEXT NOT NULL",
        "installment_group_id TEXT", "recurrence_months INTEGER DEFAULT 0"}},
      {"loans",
       {"id TEXT PK", "operation_type TEXT NOT NULL", "creditor TEXT NOT NULL",
        "description TEXT NOT NULL", "contract_number TEXT", "linked_account_id TEXT NOT NULL",
        "principal_cents INTEGER NOT NULL DEFAULT 0",
        "total_financed_cents INTEGER NOT NULL DEFAULT 0",
        "installment_count INTEGER NOT NULL DEFAULT 1",
        "amortization_method TEXT NOT NULL DEFAULT 'spv'", "interest_rate_monthly_bps INTEGER",
        "cet_annual_bps INTEGER", "iof_cents INTEGER NOT NULL DEFAULT 0",
        "fees_cents INTEGER NOT NULL DEFAULT 0", "first_due_date TEXT NOT NULL",
        "status TEXT NOT NULL DEFAULT 'active'", "notes TEXT", "created_at TEXT NOT NULL",
        "updated_at TEXT NOT NULL"}},
      {"loan_installments",
       {"id TEXT PK", "loan_id TEXT NOT NULL", "installment_no INTEGER NOT NULL",
        "due_date TEXT NOT NULL", "amount_cents INTEGER NOT NULL",
        "principal_cents INTEGER NOT NULL DEFAULT 0", "interest_cents INTEGER NOT NULL DEFAULT 0",
        "status TEXT NOT NULL DEFAULT 'pending'", "paid_at TEXT", "transaction_id TEXT",
        "created_at TEXT NOT NULL"}},
      {"investments",
       {"id TEXT PK", "investment_type TEXT NOT NULL", "institution TEXT NOT NULL",
        "name TEXT NOT NULL", "linked_account_id TEXT NOT NULL",
        "invested_cents INTEGER NOT NULL DEFAULT 0",
        "current_value_cents INTEGER NOT NULL DEFAULT 0", "annual_rate_bps INTEGER",
        "start_date TEXT NOT NULL", "maturity_date TEXT", "liquidity TEXT",
        "status TEXT NOT NULL DEFAULT 'active'", "notes TEXT", "created_at TEXT NOT NULL",
        "updated_at TEXT NOT NULL"}},
      {"usuario",
       {"id INTEGER DEFAULT 1 PK", "nome TEXT NOT NULL", "nascimento TEXT NOT NULL",
        "celular TEXT NOT NULL DEFAULT ''", "email TEXT NOT NULL DEFAULT ''", "foto TEXT",
        "data_cadastro TEXT NOT NULL", "primeiro_acesso INTEGER NOT NULL DEFAULT 1",
        "email_enviado INTEGER NOT NULL DEFAULT 0"}},
      {"notification_preferences",
       {"id INTEGER PK", "enabled INTEGER NOT NULL DEFAULT 1",
        "notify_due_day INTEGER NOT NULL DEFAULT 1",
        "notify_upcoming_expenses INTEGER NOT NULL DEFAULT 1",
        "notify_upcoming_income INTEGER NOT NULL DEFAULT 1",
        "notify_card_invoices INTEGER NOT NULL DEFAULT 1",
        "notify_loans INTEGER NOT NULL DEFAULT 1", "notify_budgets INTEGER NOT NULL DEFAULT 1",
        "smart_notifications INTEGER NOT NULL DEFAULT 1",
        "quiet_hours_start TEXT NOT NULL DEFAULT '21:00'",
        "quiet_hours_end TEXT NOT NULL DEFAULT '08:00'",
        "advance_days_expense INTEGER NOT NULL DEFAULT 3",
        "advance_days_income INTEGER NOT NULL DEFAULT 1",
        "max_native_per_day INTEGER NOT NULL DEFAULT 2", "updated_at TEXT NOT NULL"}},
      {"notification_events",
       {"id TEXT PK", "source_key TEXT NOT NULL", "source_type TEXT NOT NULL",
        "source_id TEXT NOT NULL", "kind TEXT NOT NULL", "title TEXT NOT NULL",
        "body TEXT NOT NULL", "amount_cents INTEGER", "due_date TEXT NOT NULL",
        "severity TEXT NOT NULL DEFAULT 'info'", "status TEXT NOT NULL DEFAULT 'unread'",
        "read_at TEXT", "dismissed_at TEXT", "snoozed_until TEXT", "delivered_at TEXT",
        "created_at TEXT NOT NULL", "updated_at TEXT NOT NULL"}},
      {"budgets",
       {"id TEXT PK", "name TEXT NOT NULL", "month TEXT NOT NULL", "amount_cents INTEGER NOT NULL",
        "alert_threshold INTEGER NOT NULL DEFAULT 90", "notes TEXT", "created_at TEXT NOT NULL",
        "updated_at TEXT NOT NULL"}},
      {"budget_categories",
       {"budget_id TEXT NOT NULL PK", "product TEXT NOT NULL PK", "category_id TEXT NOT NULL PK"}},
      {"invoice_payments",
       {"id TEXT PK", "invoice_id TEXT NOT NULL", "account_id TEXT NOT NULL",
        "amount_cents INTEGER NOT NULL DEFAULT 0", "payment_date TEXT NOT NULL",
        "is_paid INTEGER NOT NULL DEFAULT 0", "transaction_id TEXT", "updated_at TEXT NOT NULL",
        "created_at TEXT NOT NULL", "card_account_tx_id TEXT", "notes TEXT", "paid_at TEXT"}},
  };
  return g;
}

// Expected foreign keys per table in the text form of foreign_keys_of. A multiset is needed
// because transactions declares the account_id key twice, and a set would fold the two into one
// and hide the loss of either. Tables without keys still have an empty entry, since
// expect_golden_schema looks up each table with at(), which throws when the name is absent. NO
// ACTION is also what SQLite reports for a key declared without an ON DELETE clause.
const std::map<std::string, std::multiset<std::string>>& golden_foreign_keys() {
  static const std::map<std::string, std::multiset<std::string>> g = {
      {"accounts", {"parent_account_id -> accounts(id) ON DELETE CASCADE"}},
      {"transactions",
       {"account_id -> accounts(id) ON DELETE NO ACTION",
        "account_id -> accounts(id) ON DELETE NO ACTION"}},
      {"categories", {}},
      {"cards",
       {"linked_account_id -> accounts(id) ON DELETE NO ACTION",
        "credit_account_id -> accounts(id) ON DELETE NO ACTION",
        "credit_card_account_id -> accounts(id) ON DELETE NO ACTION"}},
      {"card_invoices",
       {"card_id -> cards(id) ON DELETE CASCADE",
        "payment_account_id -> accounts(id) ON DELETE NO ACTION"}},
      {"card_refresh_marks", {}},
      {"card_transactions",
       {"card_id -> cards(id) ON DELETE CASCADE",
        "invoice_id -> card_invoices(id) ON DELETE NO ACTION"}},
      {"loans", {"linked_account_id -> accounts(id) ON DELETE NO ACTION"}},
      {"loan_installments", {"loan_id -> loans(id) ON DELETE CASCADE"}},
      {"investments", {"linked_account_id -> accounts(id) ON DELETE NO ACTION"}},
      {"usuario", {}},
      {"notification_preferences", {}},
      {"notification_events", {}},
      {"budgets", {}},
      {"budget_categories",
       {"budget_id -> budgets(id) ON DELETE CASCADE",
        "category_id -> categories(id) ON DELETE NO ACTION"}},
      {"invoice_payments",
       {"invoice_id -> card_invoices(id) ON DELETE CASCADE",
        "account_id -> accounts(id) ON DELETE NO ACTION",
        "transaction_id -> transactions(id) ON DELETE NO ACTION"}},
  };
  return g;
}

// Expected indexes as 'name ON table(columns)'. The order of entries is irrelevant, but the order
// of columns inside the parentheses counts, because indexes_of reads them by seqno: (account_id,
// date) and (date, account_id) would differ. This text does not show whether an index is unique or
// partial, so expect_golden_schema tests that separately. Indexes that SQLite creates itself for
// PRIMARY KEY and UNIQUE constraints are filtered out by indexes_of and must not be listed.
const std::set<std::string>& golden_indexes() {
  static const std::set<std::string> g = {
      "idx_card_transactions_card_id ON card_transactions(card_id)",
      "idx_card_transactions_invoice_id ON card_transactions(invoice_id)",
      "idx_card_invoices_card_id ON card_invoices(card_id)",
      "idx_loans_account ON loans(linked_account_id)",
      "idx_loan_installments_loan ON loan_installments(loan_id)",
      "idx_loan_installments_due ON loan_installments(due_date)",
      "idx_investments_account ON investments(linked_account_id)",
      "idx_investments_status ON investments(status)",
      "idx_investments_maturity ON investments(maturity_date)",
      "idx_transactions_account_id ON transactions(account_id)",
      "idx_transactions_acct_date_st ON transactions(account_id, date, status)",
      "idx_transactions_date_status ON transactions(date, status)",
      "idx_transactions_transfer_link ON transactions(transfer_link_id)",
      "idx_transactions_notes ON transactions(notes)",
      "idx_transactions_type_role ON transactions(type, transfer_role)",
      "idx_card_txn_group ON card_transactions(installment_group_id)",
      "idx_card_txn_status ON card_transactions(status)",
      "idx_categories_product_parent ON categories(product, parent_id)",
      "idx_notification_events_due ON notification_events(due_date, status)",
      "idx_notification_events_status ON notification_events(status, dismissed_at, snoozed_until)",
      "idx_budgets_month ON budgets(month)",
      "idx_budget_categories_budget ON budget_categories(budget_id)",
      "idx_invoice_payments_invoice ON invoice_payments(invoice_id)",
      "idx_invoice_payments_account ON invoice_payments(account_id)",
      // Speed only.
      "idx_transactions_fitid ON transactions(fitid)",
      "idx_transactions_recurrence_group ON transactions(recurrence_group_id)",
      "idx_card_transactions_fitid ON card_transactions(fitid)",
      "idx_card_transactions_category_date ON card_transactions(category, date)",
      "idx_card_transactions_date ON card_transactions(date, created_at)",
      "idx_card_invoices_month ON card_invoices(reference_month)",
      "idx_transactions_order ON transactions(date, created_at, id, account_id)",
      "idx_transactions_period ON transactions(account_id, date, status, type, amount_cents, "
      "transfer_destination_account_id, transfer_role, category)",
      "idx_transactions_transfer_pairs ON transactions(transfer_link_id, transfer_role, id, "
      "account_id, transfer_destination_account_id, amount_cents, description, category, date, "
      "notes, recurrence_type, recurrence_interval, recurrence_count, recurrence_current, "
      "recurrence_group_id, status, created_at, type)",
  };
  return g;
}

// The 18 seeded rows as rows_of prints them: columns in table order, text in quotes, NULL bare,
// and a semicolon after each value. Many rows are split over two adjacent literals that the
// compiler joins, so a comma belongs only between rows; one placed inside a row would turn it into
// two entries. Changing the column order of categories changes every string here. The order of
// rows is free, because the test sorts both sides.
const std::vector<std::string> kSeededCategories = {
    "id='cat-food';name='Alimentacao';color='#f97316';icon='utensils';type='expense';product='"
    "transactions';parent_id=NULL;",
    "id='cat-transport';name='Transporte';color='#3b82f6';icon='car';type='expense';product='"
    "transactions';parent_id=NULL;",
    "id='cat-health';name='Saude';color='#22c55e';icon='heart-pulse';type='expense';product='"
    "transactions';parent_id=NULL;",
    "id='cat-housing';name='Moradia';color='#a855f7';icon='home';type='expense';product='"
    "transactions';parent_id=NULL;",
    "id='cat-leisure';name='Lazer';color='#ec4899';icon='gamepad-2';type='expense';product='"
    "transactions';parent_id=NULL;",
    "id='cat-education';name='Educacao';color='#06b6d4';icon='graduation-cap';type='expense';"
    "product='transactions';parent_id=NULL;",
    "id='cat-salary';name='Salario';color='#22c55e';icon='banknote';type='income';product='"
    "transactions';parent_id=NULL;",
    "id='cat-other';name='Outros';color='#94a3b8';icon='circle';type='both';product='transactions';"
    "parent_id=NULL;",
    "id='card-food';name='Alimentacao';color='#f97316';icon='utensils';type='expense';product='"
    "cards';parent_id=NULL;",
    "id='card-market';name='Mercado';color='#22c55e';icon='shopping';type='expense';product='cards'"
    ";parent_id=NULL;",
    "id='card-transport';name='Transporte';color='#3b82f6';icon='car';type='expense';product='"
    "cards';parent_id=NULL;",
    "id='card-health';name='Saude';color='#22c55e';icon='heart';type='expense';product='cards';"
    "parent_id=NULL;",
    "id='card-leisure';name='Lazer';color='#ec4899';icon='gamepad';type='expense';product='cards';"
    "parent_id=NULL;",
    "id='card-services';name='Servicos';color='#06b6d4';icon='receipt';type='expense';product='"
    "cards';parent_id=NULL;",
    "id='card-travel';name='Viagens';color='#a855f7';icon='plane';type='expense';product='cards';"
    "parent_id=NULL;",
    "id='card-refund';name='Estorno';color='#6ef089';icon='undo';type='income';product='cards';"
    "parent_id=NULL;",
    "id='card-other';name='Outros';color='#94a3b8';icon='circle';type='both';product='cards';"
    "parent_id=NULL;",
    "id='loan-payment';name='Emprestimos e "
    "Crediario';color='#ffb547';icon='landmark';type='expense';product='loans';parent_id=NULL;",
};

}  // namespace

// Compares an open database with the golden data above, going from table names to columns and
// foreign keys, then to indexes. It uses EXPECT throughout, so one run reports every difference
// instead of stopping at the first. It sits between the two anonymous namespaces because the
// fixture header declares it for use from other test files.
void expect_golden_schema(db::Connection& c, const std::set<std::string>& unordered) {
  // The map iterates its keys in byte order, which matches ORDER BY name under SQLite's default
  // collation, so the two lists can be compared directly. For example, card_transactions comes
  // before cards in both, because '_' sorts below 's'. The query does not filter out SQLite's own
  // tables, so a feature that creates one, such as AUTOINCREMENT with sqlite_sequence, would fail
  // here.
  std::vector<std::string> expected_tables;
  for (const auto& [t, _] : golden_columns()) expected_tables.push_back(t);
  EXPECT_EQ(table_names(c), expected_tables);

  // A table absent from the database gives an empty column list rather than an error, so it is
  // reported again here under its own name.
  for (const auto& [table, expected] : golden_columns()) {
    auto actual = columns_of(c, table);
    // For tables named in unordered only the position of columns is forgiven. Sorting keeps
    // duplicates and the full text of each column, so a missing column, a changed default or a
    // lost NOT NULL still fails. Copies are sorted because expected refers into the shared
    // constant map.
    if (unordered.contains(table)) {
      auto a = actual, e = expected;
      std::sort(a.begin(), a.end());
      std::sort(e.begin(), e.end());
      EXPECT_EQ(a, e) << "columns of " << table;
    } else {
      EXPECT_EQ(actual, expected) << "columns of " << table;
    }
    // Foreign keys are compared without regard to order for every table, whether or not it is
    // listed in unordered. An unexpected extra key fails as well as a missing one.
    EXPECT_EQ(foreign_keys_of(c, table), golden_foreign_keys().at(table))
        << "foreign keys of " << table;
  }
  // Compares the complete set, so an index that was added to the schema but not to golden_indexes
  // fails just as a dropped one does.
  EXPECT_EQ(indexes_of(c), golden_indexes());
  // Counts named indexes that are unique or partial; one that is both counts once. The name filter
  // is needed because SQLite's automatic indexes for keys are unique and would otherwise be
  // counted. The expected 1 is idx_transactions_transfer_pairs, whose WHERE clause is checked
  // next, so every other named index must be plain and cover all rows of its table.
  EXPECT_EQ(
      int_at(c,
             "SELECT COUNT(*) FROM sqlite_master m, pragma_index_list(m.name) il "
             "WHERE m.type = 'table' AND il.name LIKE 'idx_%' AND (il.\"unique\" OR il.partial)"),
      1);
  // The one partial index holds transfer rows only.
  auto pairs =
      text_at(c, "SELECT sql FROM sqlite_master WHERE name = 'idx_transactions_transfer_pairs'");
  // SQLite keeps the text of the CREATE statement, so this search depends on the exact spacing and
  // quoting of the clause. A NULL or failed read becomes an empty string, in which find returns
  // npos, and the check fails cleanly instead of throwing.
  EXPECT_NE(pairs.value_or("").find("WHERE type = 'transfer'"), std::string::npos);

  // The stored definition names card accounts, so no later start-up rebuilds it.
  auto def = text_at(c, "SELECT sql FROM sqlite_master WHERE name='accounts'");
  // No column name of accounts contains this word, so a match has to come from elsewhere in the
  // stored definition. Renaming or adding a column that contains it would make this check pass for
  // the wrong reason.
  EXPECT_NE(def.value_or("").find("credit_card"), std::string::npos);
}

namespace {

// Adds nothing to the fixture and only names the test suite. GoogleTest builds a new fixture
// object for each test, so every test below starts in its own temp folder, without a database file
// and with the clock at kFixedNow.
class NewFile : public SchemaTest {};

// Covers a first start-up from an empty folder: the output, the schema, the connection settings
// and the seeded rows. The comparison with kOkLine is exact, so any further line on stderr during
// initialisation fails the test.
TEST_F(NewFile, ReceivesTheWholeSchemaSeedsAndOnlyTheOkLine) {
  std::string err = initialize();
  EXPECT_EQ(err, kOkLine);

  // The connection used by initialize() ended with that call, so everything below is read back
  // through a new one and shows what was really stored in the file.
  auto c = open();
  expect_golden_schema(c);
  // WAL mode is recorded in the database file and survives reopening. The foreign_keys setting
  // belongs to a single connection, so the next check is about this newly opened connection, which
  // has not run initialize_database; the later tests on foreign keys depend on it being on.
  EXPECT_EQ(text_at(c, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(int_at(c, "PRAGMA foreign_keys"), 1);

  // rows_of returns rowid order, which follows insertion. Sorting both sides leaves the seeding
  // order free while still catching a missing, extra, repeated or altered row.
  auto cats = rows_of(c, "categories");
  std::sort(cats.begin(), cats.end());
  auto want = kSeededCategories;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(cats, want);

  // Exactly one row is expected, with every value pinned. updated_at comes from the fixed clock:
  // 2026-03-15T12:00:00Z is stored with a space in place of the T and without the Z. The other
  // values equal the column defaults in golden_columns, so a changed default has to be updated in
  // both places.
  EXPECT_EQ(
      rows_of(c, "notification_preferences"),
      std::vector<std::string>{
          "id=1;enabled=1;notify_due_day=1;notify_upcoming_expenses=1;notify_upcoming_income=1;"
          "notify_card_invoices=1;notify_loans=1;notify_budgets=1;smart_notifications=1;"
          "quiet_hours_start='21:00';quiet_hours_end='08:00';advance_days_expense=3;advance_days_"
          "income=1;"
          "max_native_per_day=2;updated_at='2026-03-15 12:00:00';"});

  // Together with categories and notification_preferences, checked above, and card_refresh_marks,
  // for which no count is stated, these names make up all the tables of the golden schema. The
  // name is joined into the SQL because a table name cannot be a bound parameter.
  for (const char* empty :
       {"accounts", "transactions", "cards", "card_invoices", "card_transactions", "loans",
        "loan_installments", "investments", "usuario", "notification_events", "budgets",
        "budget_categories", "invoice_payments"})
    EXPECT_EQ(int_at(c, std::string("SELECT COUNT(*) FROM ") + empty), 0) << empty;
}

// A populated current file: a second start-up leaves schema and rows alone.
TEST_F(NewFile, SecondStartUpChangesNothing) {
  initialize();
  // These rows already satisfy what start-up enforces, otherwise the second run would change them:
  // the quota account has counts_as_patrimony 1, the checking ones have 0, and the card has its
  // credit_card_account_id. The added category, the disabled preferences and the odd updated_at
  // stand for user data that seeding must not overwrite. Accounts are inserted first because cards
  // and transactions refer to them and foreign keys are enforced.
  run_sql(R"sql(
    INSERT INTO accounts (id, name, type, created_at, updated_at, account_subtype, counts_as_patrimony)
      VALUES ('a1', 'Conta', 'checking', 't', 't', 'checking', 0),
             ('a2', 'Cofrinho', 'savings', 't', 't', 'quota', 1),
             ('acc-card', 'Nubank', 'credit_card', 't', 't', 'checking', 0);
    INSERT INTO cards (id, name, created_at, credit_card_account_id) VALUES ('c1', 'Nubank', 't', 'acc-card');
    INSERT INTO transactions (id, account_id, type, amount_cents, description, date, created_at,
                              transfer_role, notes)
      VALUES ('t1', 'a1', 'transfer', 500, 'Fatura', '2026-03-01', 't', 'out', 'CARD_INVOICE_PAYMENT:inv'),
             ('t1__in', 'acc-card', 'transfer', 500, 'Fatura', '2026-03-01', 't', 'in', 'CARD_INVOICE_CREDIT:inv');
    INSERT INTO categories (id, name, type, product) VALUES ('cat-mine', 'Pets', 'expense', 'transactions');
    UPDATE notification_preferences SET enabled = 0, updated_at = 'x';
  )sql");
  // Declared outside the block so that the snapshot outlives the connection that made it. The
  // block ends that connection before the second start-up opens its own.
  std::map<std::string, std::vector<std::string>> before;
  {
    auto c = open();
    // The snapshot holds the stored SQL of every schema object, triggers and indexes included, and
    // the rows of every table. That takes in card_refresh_marks, so a start-up that added or
    // removed marks would show up as a difference.
    before = dump(c);
  }
  clock::set_start(
      *clock::parse_rfc3339("2027-01-01T00:00:00Z"));  // a later day changes nothing either
  EXPECT_EQ(initialize(), kOkLine);
  auto c = open();
  // The clock now stands in 2027, so any timestamp rewritten by the second start-up would differ
  // from the snapshot.
  EXPECT_EQ(dump(c), before);
}

// What start-up restores and normalises on a current file, and what it keeps.
TEST_F(NewFile, StartUpRestoresSeedsAndNormalisesPatrimony) {
  // The first start-up creates the seeds, the SQL below then removes or alters some of them, and
  // the second start-up has to repair the file without touching the user's edits.
  initialize();
  run_sql(R"sql(
    DELETE FROM categories WHERE id IN ('cat-food', 'card-refund', 'loan-payment');
    UPDATE categories SET name = 'Salário', color = '#000000' WHERE id = 'cat-salary';
    DELETE FROM notification_preferences;
    PRAGMA ignore_check_constraints = ON;  -- an empty subtype, as older files may hold
    INSERT INTO accounts (id, name, type, created_at, updated_at, account_subtype, counts_as_patrimony)
      VALUES ('q', 'Cota', 'checking', 't', 't', 'quota', 0),
             ('k', 'Capitalizacao', 'savings', 't', 't', 'capitalization', 0),
             ('c', 'Corrente', 'checking', 't', 't', 'checking', 1),
             ('s', 'Poupanca', 'savings', 't', 't', NULL, 1),
             ('e', 'Vazia', 'cash', 't', 't', '', 0);
  )sql");
  // Moves the clock between the two start-ups, so that a preferences row created by the second one
  // can be told from the one created at 12:00 on 2026-03-15.
  clock::set_start(*clock::parse_rfc3339("2026-04-01T08:30:00Z"));
  initialize();
  auto c = open();
  // 18 seeds less 3 deleted leaves 15, and restoring those 3 gives 18 again. A higher count would
  // mean that the renamed cat-salary had been seeded a second time.
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM categories"), 18);
  EXPECT_EQ(rows_of(c, "categories").size(), 18u);
  // The restored row has to carry its full original content, not just its id.
  EXPECT_EQ(text_at(c,
                    "SELECT name || ' ' || color || ' ' || icon || ' ' || type || ' ' || product "
                    "FROM categories WHERE id='cat-food'"),
            "Alimentacao #f97316 utensils expense transactions");
  EXPECT_EQ(text_at(c, "SELECT name || ' ' || product FROM categories WHERE id='card-refund'"),
            "Estorno cards");
  EXPECT_EQ(text_at(c, "SELECT product FROM categories WHERE id='loan-payment'"), "loans");
  // A seed whose id is still present keeps the user's name and colour, so restoring depends on the
  // id being absent and not on the content matching.
  EXPECT_EQ(text_at(c, "SELECT name || ' ' || color FROM categories WHERE id='cat-salary'"),
            "Salário #000000");

  // The deleted row comes back stamped with the time of the second start-up.
  EXPECT_EQ(text_at(c, "SELECT updated_at FROM notification_preferences WHERE id=1"),
            "2026-04-01 08:30:00");
  // Tests three defaults in a single number: enabled 1, notify_budgets 1 and max_native_per_day 2
  // add up to 4.
  EXPECT_EQ(
      int_at(c,
             "SELECT enabled + notify_budgets + max_native_per_day FROM notification_preferences"),
      4);

  // Reduces each account to id:subtype:flag, sorted by id, so that the whole outcome can be
  // compared at once.
  auto accounts =
      c.query_all("SELECT id, account_subtype, counts_as_patrimony FROM accounts ORDER BY id",
                  [](const db::Row& r) {
                    return r.text(0) + ":" + r.text(1) + ":" + std::to_string(r.i64(2));
                  });
  // Has to be an ASSERT, because the next statement dereferences the result.
  ASSERT_TRUE(accounts.has_value());
  // The flag follows the subtype and not the account type: q has type checking but subtype quota,
  // and ends with 1. NULL and empty subtypes both become checking with flag 0, even for s, whose
  // type is savings. The extra parentheses keep the commas inside the braces from being read as
  // separate macro arguments.
  EXPECT_EQ(*accounts,
            (std::vector<std::string>{"c:checking:0", "e:checking:0", "k:capitalization:1",
                                      "q:quota:1", "s:savings:0"}));
}

// Constraints of the schema, each tried on its own against a new file.
TEST_F(NewFile, ConstraintsRejectWhatTheSchemaForbids) {
  initialize();
  // Valid rows for the cases to collide with or refer to. a1 gives the transaction, loan and
  // investment cases a real account, so that only the tested value is wrong; n1 holds the source
  // key k1; and the budget row serves both the duplicate key case and the blocked category
  // deletion.
  run_sql(R"sql(
    INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES ('a1', 'Conta', 'checking', 't', 't');
    INSERT INTO budgets (id, name, month, amount_cents, created_at, updated_at) VALUES ('b1', 'B', '2026-03', 100, 't', 't');
    INSERT INTO budget_categories (budget_id, product, category_id) VALUES ('b1', 'transactions', 'cat-food');
    INSERT INTO notification_events (id, source_key, source_type, source_id, kind, title, body, due_date, created_at, updated_at)
      VALUES ('n1', 'k1', 's', 'i', 'k', 't', 'b', '2026-03-01', 't', 't');
  )sql");
  // One forbidden statement: what labels it in failure messages, sql is run as it stands, and
  // error is a part of the message that must appear.
  struct Case {
    const char* what;
    const char* sql;
    const char* error;
  };
  // Each statement should break one rule only, or the expected message may come from another
  // constraint. The event case uses a new id, n2, and names the column in its message, because a
  // repeated id would also fail as UNIQUE. In the budget product case 'loans' is refused although
  // a seeded category has that product.
  const Case cases[] = {
      {"account type",
       "INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES ('x', 'X', 'wallet', "
       "'t', 't')",
       "CHECK constraint failed"},
      {"account subtype",
       "INSERT INTO accounts (id, name, type, created_at, updated_at, account_subtype) VALUES "
       "('x', 'X', 'cash', 't', 't', 'gold')",
       "CHECK constraint failed"},
      {"transaction type",
       "INSERT INTO transactions (id, account_id, type, amount_cents, description, date, "
       "created_at) "
       "VALUES ('x', 'a1', 'refund', 1, 'd', '2026-01-01', 't')",
       "CHECK constraint failed"},
      {"transaction account",
       "INSERT INTO transactions (id, account_id, type, amount_cents, description, date, "
       "created_at) "
       "VALUES ('x', 'nope', 'income', 1, 'd', '2026-01-01', 't')",
       "FOREIGN KEY constraint failed"},
      {"preferences id", "INSERT INTO notification_preferences (id, updated_at) VALUES (2, 't')",
       "CHECK constraint failed"},
      {"event source key",
       "INSERT INTO notification_events (id, source_key, source_type, source_id, kind, title, "
       "body, due_date, created_at, updated_at) "
       "VALUES ('n2', 'k1', 's', 'i', 'k', 't', 'b', '2026-03-01', 't', 't')",
       "UNIQUE constraint failed: notification_events.source_key"},
      {"budget product",
       "INSERT INTO budget_categories (budget_id, product, category_id) VALUES ('b1', 'loans', "
       "'cat-food')",
       "CHECK constraint failed"},
      {"budget key",
       "INSERT INTO budget_categories (budget_id, product, category_id) VALUES ('b1', "
       "'transactions', 'cat-food')",
       "UNIQUE constraint failed"},
      {"investment status",
       "INSERT INTO investments (id, investment_type, institution, name, linked_account_id, "
       "start_date, status, created_at, updated_at) "
       "VALUES ('i', 'fund', 'X', 'Y', 'a1', '2026-01-01', 'sold', 't', 't')",
       "CHECK constraint failed"},
      {"loan operation",
       "INSERT INTO loans (id, operation_type, creditor, description, linked_account_id, "
       "first_due_date, created_at, updated_at) "
       "VALUES ('l', 'mortgage', 'B', 'D', 'a1', '2026-01-01', 't', 't')",
       "CHECK constraint failed"},
      {"category listed by a budget", "DELETE FROM categories WHERE id = 'cat-food'",
       "FOREIGN KEY constraint failed"},
  };
  // All cases share one connection. A rejected single statement is undone by SQLite and leaves no
  // row behind, which is why several cases can use the same id 'x'.
  auto c = open();
  for (const auto& k : cases) {
    auto r = c.batch(k.sql);
    // Stops at the first statement that is accepted: its row would stay in the file and could
    // disturb later cases, and there would be no error to read on the next line.
    ASSERT_FALSE(r.has_value()) << k.what;
    // A substring search, because SQLite adds details such as the column name after the kind of
    // constraint.
    EXPECT_NE(r.error().text.find(k.error), std::string::npos) << k.what << ": " << r.error().text;
  }
  // A NULL subtype passes; defaults fill category and status.
  ASSERT_TRUE(
      c.batch("INSERT INTO accounts (id, name, type, created_at, updated_at, account_subtype) "
              "VALUES ('n', 'N', 'cash', 't', 't', NULL)"));
  // Leaves out every column that has a default, so the query below reads the values supplied by
  // the schema.
  ASSERT_TRUE(
      c.batch("INSERT INTO transactions (id, account_id, type, amount_cents, description, date, "
              "created_at) "
              "VALUES ('t', 'a1', 'income', 1, 'd', '2026-01-01', 't')"));
  // Joining with || gives NULL as soon as one part is NULL, so a single lost default fails the
  // whole comparison. The category default 'outros' is plain text and not the id of a seeded
  // category; transactions has no foreign key on that column.
  EXPECT_EQ(
      text_at(
          c,
          "SELECT category || ' ' || status || ' ' || recurrence_type || ' ' || is_invoice_payment "
          "FROM transactions WHERE id='t'"),
      "outros confirmed single 0");
}

// Cascades and blocked deletions of referenced rows.
TEST_F(NewFile, DeletionsCascadeOrAreBlockedAsDeclared) {
  initialize();
  // Builds the chains that the deletions below follow. Card c1 owns invoice i1 and purchase ct1,
  // and i1 owns payment p1. Account a1 is parent of a1-sub and is also used by t1, p1 and l1. Loan
  // l1 owns li1, and budget b1 owns one category row. Parents are inserted before their children
  // because foreign keys are enforced.
  run_sql(R"sql(
    INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES ('a1', 'Conta', 'checking', 't', 't');
    INSERT INTO accounts (id, name, type, created_at, updated_at, parent_account_id) VALUES ('a1-sub', 'Sub', 'savings', 't', 't', 'a1');
    INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES ('cc', 'Card', 'credit_card', 't', 't');
    INSERT INTO cards (id, name, created_at, credit_card_account_id) VALUES ('c1', 'Card', 't', 'cc');
    INSERT INTO card_invoices (id, card_id, reference_month, due_date, created_at) VALUES ('i1', 'c1', '2026-03', '2026-03-10', 't');
    INSERT INTO card_transactions (id, card_id, invoice_id, description, amount_cents, date, created_at)
      VALUES ('ct1', 'c1', 'i1', 'Compra', 100, '2026-03-01', 't');
    INSERT INTO transactions (id, account_id, type, amount_cents, description, date, created_at)
      VALUES ('t1', 'a1', 'expense', 100, 'Pagamento', '2026-03-10', 't');
    INSERT INTO invoice_payments (id, invoice_id, account_id, payment_date, transaction_id, updated_at, created_at)
      VALUES ('p1', 'i1', 'a1', '2026-03-10', 't1', 't', 't');
    INSERT INTO loans (id, operation_type, creditor, description, linked_account_id, first_due_date, created_at, updated_at)
      VALUES ('l1', 'loan', 'Banco', 'Emprestimo', 'a1', '2026-04-01', 't', 't');
    INSERT INTO loan_installments (id, loan_id, installment_no, due_date, amount_cents, created_at)
      VALUES ('li1', 'l1', 1, '2026-04-01', 100, 't');
    INSERT INTO budgets (id, name, month, amount_cents, created_at, updated_at) VALUES ('b1', 'B', '2026-03', 100, 't', 't');
    INSERT INTO budget_categories (budget_id, product, category_id) VALUES ('b1', 'cards', 'card-food');
  )sql");
  auto c = open();
  // Each of these rows is still held by a NO ACTION key: a1 by t1, p1 and l1; t1 by p1; cc by card
  // c1. The cascade from a1 to a1-sub does not help, since the other references make the whole
  // statement fail, and the sub-account stays too.
  for (const char* blocked :
       {"DELETE FROM accounts WHERE id = 'a1'", "DELETE FROM transactions WHERE id = 't1'",
        "DELETE FROM accounts WHERE id = 'cc'"}) {
    auto r = c.batch(blocked);
    ASSERT_FALSE(r.has_value()) << blocked;
    EXPECT_EQ(r.error().text, "FOREIGN KEY constraint failed") << blocked;
  }
  // The cascade has two levels: c1 removes i1 and ct1, and i1 removes p1. The key from ct1 to i1
  // is NO ACTION, but it does not block, because SQLite checks it at the end of the statement and
  // by then ct1 has gone through its own card_id key.
  ASSERT_TRUE(c.batch("DELETE FROM cards WHERE id = 'c1'"));
  // Counts cannot be negative, so a sum of 0 proves that all three tables are empty.
  EXPECT_EQ(int_at(c,
                   "SELECT (SELECT COUNT(*) FROM card_invoices) + (SELECT COUNT(*) FROM "
                   "card_transactions) + "
                   "(SELECT COUNT(*) FROM invoice_payments)"),
            0);
  // Has to follow the card deletion, because t1 was blocked by p1 until p1 went with its invoice.
  // Loans and budgets take their child rows along, and together with the transaction this clears
  // the last references that held a1.
  ASSERT_TRUE(c.batch("DELETE FROM loans; DELETE FROM budgets; DELETE FROM transactions;"));
  EXPECT_EQ(int_at(c,
                   "SELECT (SELECT COUNT(*) FROM loan_installments) + (SELECT COUNT(*) FROM "
                   "budget_categories)"),
            0);
  // The same statement that was refused earlier now succeeds, because only a1-sub still refers to
  // a1 and that key cascades.
  ASSERT_TRUE(c.batch("DELETE FROM accounts WHERE id = 'a1'"));
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM accounts WHERE id = 'a1-sub'"), 0);
}

}  // namespace
}  // namespace morva::testing_db
