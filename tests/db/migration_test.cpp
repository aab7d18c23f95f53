// Files written by earlier versions reach the current schema with their rows.
#include <regex>

#include "schema_fixture.hpp"

namespace morva::testing_db {
namespace {

// The oldest shape: the first schema's tables only, an accounts table whose type
// check predates card accounts (here with no check at all, so an unknown
// type can be stored), no later columns and none of the later tables.
const std::string kOldestAccounts = R"sql(
CREATE TABLE accounts (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL,
  balance_cents INTEGER NOT NULL DEFAULT 0, color TEXT NOT NULL DEFAULT '#a3e635', icon TEXT,
  is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
)sql";

// The remaining tables of the first schema. Transactions, loans and investments refer to accounts,
// but SQLite accepts such a reference before its target exists, so this text can also follow a
// file that has no accounts table yet. Later columns such as loans.amortization_method and
// cards.credit_card_account_id are absent on purpose: adding them is what the tests watch.
const std::string kOldestRest = R"sql(
CREATE TABLE transactions (
  id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
  type TEXT NOT NULL CHECK(type IN ('income','expense','transfer')), amount_cents INTEGER NOT NULL,
  description TEXT NOT NULL, category TEXT NOT NULL DEFAULT 'outros', date TEXT NOT NULL, notes TEXT,
  created_at TEXT NOT NULL, FOREIGN KEY (account_id) REFERENCES accounts(id));
CREATE TABLE categories (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, color TEXT NOT NULL DEFAULT '#94a3b8', icon TEXT,
  type TEXT NOT NULL CHECK(type IN ('income','expense','both')));
CREATE TABLE cards (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, last_four TEXT, brand TEXT NOT NULL DEFAULT 'visa',
  color TEXT NOT NULL DEFAULT '#a3e635', credit_limit_cents INTEGER NOT NULL DEFAULT 0,
  closing_day INTEGER NOT NULL DEFAULT 1, due_day INTEGER NOT NULL DEFAULT 10, created_at TEXT NOT NULL);
CREATE TABLE card_invoices (
  id TEXT PRIMARY KEY, card_id TEXT NOT NULL REFERENCES cards(id) ON DELETE CASCADE,
  reference_month TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'open', total_cents INTEGER NOT NULL DEFAULT 0,
  due_date TEXT NOT NULL, closed_at TEXT, paid_at TEXT, created_at TEXT NOT NULL);
CREATE TABLE card_transactions (
  id TEXT PRIMARY KEY, card_id TEXT NOT NULL REFERENCES cards(id) ON DELETE CASCADE,
  invoice_id TEXT REFERENCES card_invoices(id), description TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT 'Outros', amount_cents INTEGER NOT NULL, date TEXT NOT NULL,
  installment_current INTEGER DEFAULT 1, installment_total INTEGER DEFAULT 1, fitid TEXT, notes TEXT,
  status TEXT NOT NULL DEFAULT 'pending', created_at TEXT NOT NULL);
CREATE TABLE loans (
  id TEXT PRIMARY KEY, operation_type TEXT NOT NULL CHECK(operation_type IN ('loan','store_credit')),
  creditor TEXT NOT NULL, description TEXT NOT NULL, contract_number TEXT,
  linked_account_id TEXT NOT NULL REFERENCES accounts(id), principal_cents INTEGER NOT NULL DEFAULT 0,
  total_financed_cents INTEGER NOT NULL DEFAULT 0, installment_count INTEGER NOT NULL DEFAULT 1,
  interest_rate_monthly_bps INTEGER, cet_annual_bps INTEGER, iof_cents INTEGER NOT NULL DEFAULT 0,
  fees_cents INTEGER NOT NULL DEFAULT 0, first_due_date TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'active',
  notes TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE loan_installments (
  id TEXT PRIMARY KEY, loan_id TEXT NOT NULL REFERENCES loans(id) ON DELETE CASCADE,
  installment_no INTEGER NOT NULL, due_date TEXT NOT NULL, amount_cents INTEGER NOT NULL,
  principal_cents INTEGER NOT NULL DEFAULT 0, interest_cents INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'pending', paid_at TEXT, transaction_id TEXT, created_at TEXT NOT NULL);
CREATE TABLE investments (
  id TEXT PRIMARY KEY,
  investment_type TEXT NOT NULL CHECK(investment_type IN ('fixed_income','treasury','fund','stock','crypto','savings','other')),
  institution TEXT NOT NULL, name TEXT NOT NULL, linked_account_id TEXT NOT NULL REFERENCES accounts(id),
  invested_cents INTEGER NOT NULL DEFAULT 0, current_value_cents INTEGER NOT NULL DEFAULT 0,
  annual_rate_bps INTEGER, start_date TEXT NOT NULL, maturity_date TEXT, liquidity TEXT,
  status TEXT NOT NULL DEFAULT 'active' CHECK(status IN ('active','redeemed')), notes TEXT,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
)sql";

// These inserts name no columns, so their values must follow the column order of the tables above;
// a column added there breaks them. The rows cover the edge cases: a2 is inactive with no icon, a3
// has a type the current check refuses, and nothing refers to a3, so losing it leaves no dangling
// reference. The category cat-salary has no row here, which is allowed because category is plain
// text and not a foreign key.
const std::string kOldestRows = R"sql(
INSERT INTO accounts VALUES ('a1', 'Conta Corrente', 'checking', 12345, '#111111', 'bank', 1, 'c1', 'u1');
INSERT INTO accounts VALUES ('a2', 'Poupança', 'savings', 500, '#222222', NULL, 0, 'c2', 'u2');
INSERT INTO accounts VALUES ('a3', 'Carteira antiga', 'wallet', 0, '#333333', NULL, 1, 'c3', 'u3');
INSERT INTO categories VALUES ('cat-food', 'Comida', '#000000', 'utensils', 'expense');
INSERT INTO categories VALUES ('cat-pets', 'Pets', '#abcdef', NULL, 'expense');
INSERT INTO transactions VALUES ('t1', 'a1', 'income', 1000, 'Salário', 'cat-salary', '2026-01-05', 'nota', 'c');
INSERT INTO transactions VALUES ('t2', 'a2', 'expense', 250, 'Mercado', 'cat-food', '2026-01-06', NULL, 'c');
INSERT INTO cards VALUES ('card1', 'Nubank', '1234', 'master', '#8a05be', 500000, 3, 10, 'c');
INSERT INTO card_invoices VALUES ('inv1', 'card1', '2026-01', 'closed', 9900, '2026-01-10', 'x', NULL, 'c');
INSERT INTO card_transactions VALUES ('ct1', 'card1', 'inv1', 'Livro', 'Outros', 9900, '2025-12-20', 1, 1, 'F1', NULL, 'pending', 'c');
INSERT INTO loans VALUES ('l1', 'loan', 'Banco', 'Carro', NULL, 'a1', 100000, 110000, 10, 150, NULL, 0, 0, '2026-02-01', 'active', NULL, 'c', 'u');
INSERT INTO loan_installments VALUES ('li1', 'l1', 1, '2026-02-01', 11000, 10000, 1000, 'pending', NULL, NULL, 'c');
INSERT INTO investments VALUES ('i1', 'fund', 'Corretora', 'Fundo', 'a1', 1000, 1100, NULL, '2025-01-01', NULL, 'D+1', 'active', NULL, 'c', 'u');
)sql";

// A later shape: accounts still without card accounts in its check but with
// the columns earlier versions added to it; transactions with the transfer
// columns; older forms of the user, notification and payment tables.
const std::string kMiddleAccounts = R"sql(
CREATE TABLE accounts (
  id TEXT PRIMARY KEY, name TEXT NOT NULL,
  type TEXT NOT NULL CHECK(type IN ('checking','savings','digital','cash','investment','credit')),
  balance_cents INTEGER NOT NULL DEFAULT 0, color TEXT NOT NULL DEFAULT '#a3e635', icon TEXT,
  is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
ALTER TABLE accounts ADD COLUMN parent_account_id TEXT REFERENCES accounts(id) ON DELETE CASCADE;
ALTER TABLE accounts ADD COLUMN account_subtype TEXT CHECK(account_subtype IN ('checking','savings','capitalization','quota')) DEFAULT 'checking';
ALTER TABLE accounts ADD COLUMN counts_as_patrimony INTEGER NOT NULL DEFAULT 0;
ALTER TABLE accounts ADD COLUMN bank_slug TEXT;
ALTER TABLE accounts ADD COLUMN balance_reference_cents INTEGER;
ALTER TABLE accounts ADD COLUMN balance_reference_date TEXT;
)sql";

// Runs after the oldest tables, since it alters them. SQLite appends an added column at the end,
// so the order of these statements fixes the column order that the schema comparison later sees.
// The file stays short of the current schema: usuario has no email_enviado, the preferences have
// no notify_budgets, and cards have no credit_card_account_id.
const std::string kMiddleAdditions = R"sql(
ALTER TABLE transactions ADD COLUMN recurrence_type TEXT DEFAULT 'single';
ALTER TABLE transactions ADD COLUMN recurrence_interval INTEGER DEFAULT NULL;
ALTER TABLE transactions ADD COLUMN recurrence_count INTEGER DEFAULT NULL;
ALTER TABLE transactions ADD COLUMN recurrence_current INTEGER DEFAULT NULL;
ALTER TABLE transactions ADD COLUMN recurrence_group_id TEXT DEFAULT NULL;
ALTER TABLE transactions ADD COLUMN fitid TEXT;
ALTER TABLE transactions ADD COLUMN status TEXT NOT NULL DEFAULT 'confirmed';
ALTER TABLE transactions ADD COLUMN transfer_destination_account_id TEXT;
ALTER TABLE transactions ADD COLUMN transfer_link_id TEXT;
ALTER TABLE transactions ADD COLUMN transfer_role TEXT;
ALTER TABLE transactions ADD COLUMN transfer_kind TEXT;
ALTER TABLE cards ADD COLUMN linked_account_id TEXT REFERENCES accounts(id);
ALTER TABLE card_transactions ADD COLUMN installment_group_id TEXT;
ALTER TABLE cards ADD COLUMN bank_slug TEXT;
CREATE TABLE usuario (
  id INTEGER PRIMARY KEY DEFAULT 1, nome TEXT NOT NULL, nascimento TEXT NOT NULL,
  celular TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', foto TEXT,
  data_cadastro TEXT NOT NULL, primeiro_acesso INTEGER NOT NULL DEFAULT 1);
CREATE TABLE notification_preferences (
  id INTEGER PRIMARY KEY CHECK(id = 1), enabled INTEGER NOT NULL DEFAULT 1,
  notify_due_day INTEGER NOT NULL DEFAULT 1, notify_upcoming_expenses INTEGER NOT NULL DEFAULT 1,
  notify_upcoming_income INTEGER NOT NULL DEFAULT 1, notify_card_invoices INTEGER NOT NULL DEFAULT 1,
  notify_loans INTEGER NOT NULL DEFAULT 1, smart_notifications INTEGER NOT NULL DEFAULT 1,
  quiet_hours_start TEXT NOT NULL DEFAULT '21:00', quiet_hours_end TEXT NOT NULL DEFAULT '08:00',
  advance_days_expense INTEGER NOT NULL DEFAULT 3, advance_days_income INTEGER NOT NULL DEFAULT 1,
  max_native_per_day INTEGER NOT NULL DEFAULT 2, updated_at TEXT NOT NULL);
)sql";

// Each transaction differs from t-in in one respect that the tag repair must notice: the role
// (t-out), letter case (t-lower), hyphens for underscores (t-wild), the type with no role (t-exp),
// no notes at all (t-null), or nothing after the prefix (t-bare). In the accounts, a1-q stores
// counts_as_patrimony 0 and a2 stores 1 with a NULL subtype, both of which come out changed after
// start-up.
const std::string kMiddleRows = R"sql(
INSERT INTO accounts (id, name, type, balance_cents, color, icon, is_active, created_at, updated_at,
                      parent_account_id, account_subtype, counts_as_patrimony, bank_slug,
                      balance_reference_cents, balance_reference_date)
  VALUES ('a1', 'Conta', 'checking', 100, '#111111', NULL, 1, 'c1', 'u1', NULL, 'checking', 0, 'nubank', 7700, '2026-01-01'),
         ('a1-q', 'Cotas', 'savings', 0, '#222222', NULL, 1, 'c2', 'u2', 'a1', 'quota', 0, NULL, NULL, NULL),
         ('a2', 'Banco B', 'digital', 0, '#333333', NULL, 1, 'c3', 'u3', NULL, NULL, 1, NULL, NULL, NULL);
INSERT INTO cards (id, name, created_at) VALUES ('card1', 'Inter', 'c');
INSERT INTO transactions (id, account_id, type, amount_cents, description, date, created_at, transfer_role, notes)
  VALUES ('t-in', 'a2', 'transfer', 100, 'Fatura', '2026-01-10', 'c', 'in', 'CARD_INVOICE_PAYMENT:inv-1'),
         ('t-out', 'a1', 'transfer', 100, 'Fatura', '2026-01-10', 'c', 'out', 'CARD_INVOICE_PAYMENT:inv-1'),
         ('t-lower', 'a2', 'transfer', 100, 'Fatura', '2026-01-10', 'c', 'in', 'card_invoice_payment:inv-2'),
         ('t-wild', 'a2', 'transfer', 100, 'Fatura', '2026-01-10', 'c', 'in', 'CARD-INVOICE-PAYMENT:inv-3'),
         ('t-exp', 'a1', 'expense', 100, 'Fatura', '2026-01-10', 'c', NULL, 'CARD_INVOICE_PAYMENT:inv-4'),
         ('t-null', 'a2', 'transfer', 100, 'Entrada', '2026-01-10', 'c', 'in', NULL),
         ('t-bare', 'a2', 'transfer', 100, 'Fatura', '2026-01-10', 'c', 'in', 'CARD_INVOICE_PAYMENT:');
INSERT INTO usuario (id, nome, nascimento, data_cadastro) VALUES (1, 'Ana', '1990-01-01', '2025-01-01');
INSERT INTO notification_preferences (id, enabled, updated_at) VALUES (1, 0, 'antes');
)sql";

using MigrationTest = SchemaTest;

// Flattens one account into a single string, so that a test compares fourteen columns at once and
// a mismatch prints the whole row.
std::string account_row(db::Connection& c, const std::string& id) {
  // The columns that may be NULL are wrapped in ifnull, because a std::string cannot be built from
  // the null pointer SQLite gives for NULL. SQLite does not tie a result column to one type, so
  // the same column can show 7700 for one row and '-' for another. account_subtype has no such
  // substitute, so the row needs a value there.
  auto r = c.query_one(
      "SELECT name, type, balance_cents, color, ifnull(icon, '-'), is_active, created_at, "
      "updated_at, "
      "ifnull(parent_account_id, '-'), account_subtype, counts_as_patrimony, ifnull(bank_slug, "
      "'-'), "
      "ifnull(balance_reference_cents, '-'), ifnull(balance_reference_date, '-') FROM accounts "
      "WHERE id = ?1",
      [](const db::Row& r) {
        std::string s;
        // The bound must equal the number of selected columns; change both together. Reading
        // integers as text is fine, since SQLite converts them: a balance of 12345 becomes
        // "12345".
        for (int i = 0; i < 14; ++i)
          s += (i ? "|" : "") +
               std::string(reinterpret_cast<const char*>(sqlite3_column_text(r.raw(), i)));
        return s;
      },
      id);
  // On failure the error text comes back in parentheses, which matches none of the expected rows,
  // so the comparison fails and shows the cause.
  return r ? *r : "(" + r.error().text + ")";
}

// Takes the first schema through one start-up and then checks every table that held rows. The
// card's colour is #8a05be while its new account shows #a3e635, so the last check also tells that
// the backfill does not copy the card's colour.
TEST_F(MigrationTest, OldestFileReachesTheSchemaWithItsRows) {
  run_sql(kOldestAccounts + kOldestRest + kOldestRows);
  EXPECT_EQ(initialize(), kOkLine);

  auto c = open();
  // The loans of this shape gain amortization_method at their end.
  expect_golden_schema(c, {"loans"});
  // accounts_new is the working table of the rebuild; once its rows have moved over, no object of
  // that name may remain.
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'accounts_new'"), 0);

  // Rebuilt: the known types survive with every value; the unknown one is gone.
  EXPECT_EQ(account_row(c, "a1"),
            "Conta Corrente|checking|12345|#111111|bank|1|c1|u1|-|checking|0|-|-|-");
  // Covers what a careless copy could lose: the accented name, the zero in is_active and the NULL
  // icon, shown as '-'.
  EXPECT_EQ(account_row(c, "a2"), "Poupança|savings|500|#222222|-|0|c2|u2|-|checking|0|-|-|-");
  // 'wallet' is not a type the current check accepts. The row is left out of the copy instead of
  // failing the whole rebuild.
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM accounts WHERE id = 'a3'"), 0);

  // Added columns take their defaults on old rows.
  EXPECT_EQ(
      rows_of(c, "transactions"),
      (std::vector<std::string>{"id='t1';account_id='a1';type='income';amount_cents=1000;"
                                "description='Salário';category='cat-salary';"
                                "date='2026-01-05';notes='nota';created_at='c';recurrence_type='"
                                "single';recurrence_interval=NULL;"
                                "recurrence_count=NULL;recurrence_current=NULL;recurrence_group_id="
                                "NULL;fitid=NULL;status='confirmed';"
                                "transfer_destination_account_id=NULL;transfer_link_id=NULL;"
                                "transfer_role=NULL;transfer_kind=NULL;"
                                "updated_at=NULL;invoice_payment_id=NULL;is_invoice_payment=0;",
                                "id='t2';account_id='a2';type='expense';amount_cents=250;"
                                "description='Mercado';category='cat-food';"
                                "date='2026-01-06';notes=NULL;created_at='c';recurrence_type='"
                                "single';recurrence_interval=NULL;"
                                "recurrence_count=NULL;recurrence_current=NULL;recurrence_group_id="
                                "NULL;fitid=NULL;status='confirmed';"
                                "transfer_destination_account_id=NULL;transfer_link_id=NULL;"
                                "transfer_role=NULL;transfer_kind=NULL;"
                                "updated_at=NULL;invoice_payment_id=NULL;is_invoice_payment=0;"}));
  // A category already in the file keeps its own name and colour when start-up adds the default
  // ones; the later product column is filled in beside them.
  EXPECT_EQ(
      text_at(
          c, "SELECT name || ' ' || color || ' ' || product FROM categories WHERE id = 'cat-food'"),
      "Comida #000000 transactions");
  EXPECT_EQ(text_at(c, "SELECT product FROM categories WHERE id = 'cat-pets'"), "transactions");
  // The file brought two categories, both still present, so start-up added seventeen: 2 + 17 = 19.
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM categories"), 19);
  // The old loan had no such column, so it reads the value that the migration gives to existing
  // rows.
  EXPECT_EQ(text_at(c, "SELECT amortization_method FROM loans WHERE id = 'l1'"), "spv");
  // The loan refers to the account table that was replaced, and the instalment is deleted along
  // with its loan. One row here and one investment below show that replacing accounts took no
  // dependent rows with it.
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM loan_installments"), 1);
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM investments"), 1);
  // The last four columns are new. The invoice is closed with a total of 9900, yet
  // amount_paid_cents is 0: the migration does not work out a payment from the old status.
  EXPECT_EQ(rows_of(c, "card_invoices"),
            std::vector<std::string>{
                "id='inv1';card_id='card1';reference_month='2026-01';status='closed';"
                "total_cents=9900;due_date='2026-01-10';closed_at='x';paid_at=NULL;created_at='c';"
                "reopened_at=NULL;amount_paid_cents=0;payment_account_id=NULL;"
                "advance_payment_cents=0;"});
  // The table holds one row, so the query needs no filter. The existing fitid survives, the new
  // recurrence_months reads 0 and the new group id stays NULL.
  EXPECT_EQ(
      text_at(
          c,
          "SELECT fitid || ' ' || recurrence_months || ' ' || ifnull(installment_group_id, '-') "
          "FROM card_transactions"),
      "F1 0 -");
  // The oldest file has no preferences table, so this row comes from start-up itself.
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM notification_preferences"), 1);

  // The card got its own account, named like it, linked by the backfill.
  EXPECT_EQ(
      text_at(
          c,
          "SELECT a.name || ' ' || a.type || ' ' || a.color || ' ' || a.balance_cents || ' ' || "
          "a.is_active FROM cards c JOIN accounts a ON a.id = c.credit_card_account_id"),
      "Nubank credit_card #a3e635 0 1");
}

// Columns an earlier version added to accounts are kept by the rebuild.
TEST_F(MigrationTest, RebuildKeepsEveryColumnTheOldTableShares) {
  // The order matters: the additions alter tables from the first two parts, and the rows name
  // columns from the additions. The accounts check here lacks 'credit_card', which is what makes
  // the rebuild necessary.
  run_sql(kMiddleAccounts + kOldestRest + kMiddleAdditions + kMiddleRows);
  EXPECT_EQ(initialize(), kOkLine);

  auto c = open();
  // The older preferences table gains notify_budgets at its end.
  expect_golden_schema(c, {"loans", "notification_preferences"});
  // The bank slug and the reference balance with its date exist only because an earlier version
  // added them. A rebuild that copied just the original nine columns would show '-' in their
  // place.
  EXPECT_EQ(account_row(c, "a1"),
            "Conta|checking|100|#111111|-|1|c1|u1|-|checking|0|nubank|7700|2026-01-01");
  // counts_as_patrimony went in as 0 and comes out as 1 for this quota account, so the stored
  // value is not simply carried over. The link to its parent a1 is kept.
  EXPECT_EQ(account_row(c, "a1-q"), "Cotas|savings|0|#222222|-|1|c2|u2|a1|quota|1|-|-|-");
  // The opposite case: the NULL subtype becomes 'checking', and counts_as_patrimony goes from 1 to
  // 0.
  EXPECT_EQ(account_row(c, "a2"), "Banco B|digital|0|#333333|-|1|c3|u3|-|checking|0|-|-|-");

  // Older tables keep their rows and gain the later columns.
  EXPECT_EQ(rows_of(c, "usuario"),
            std::vector<std::string>{
                "id=1;nome='Ana';nascimento='1990-01-01';celular='';email='';foto=NULL;"
                "data_cadastro='2025-01-01';primeiro_acesso=1;email_enviado=0;"});
  // The user's choice to switch notifications off and the old updated_at both stay, so start-up
  // neither replaces an existing preferences row nor touches its timestamp. Only notify_budgets is
  // new, with the value 1.
  EXPECT_EQ(text_at(c,
                    "SELECT enabled || ' ' || notify_budgets || ' ' || updated_at FROM "
                    "notification_preferences"),
            "0 1 antes");
}

// Only receiving legs tagged with the exact payment prefix change.
TEST_F(MigrationTest, CreditTagRepairRewritesOnlyExactReceivingTags) {
  run_sql(kMiddleAccounts + kOldestRest + kMiddleAdditions + kMiddleRows);
  // The result is not checked here; the notes read below show whether the repair ran.
  initialize();
  auto c = open();
  // Sorting by id makes the list comparable by position, and a NULL note becomes the word NULL so
  // that it can be read as text.
  auto notes = c.query_all("SELECT id, ifnull(notes, 'NULL') FROM transactions ORDER BY id",
                           [](const db::Row& r) { return r.text(0) + "=" + r.text(1); });
  // Stops the test on a failed query, since the next line dereferences the result.
  ASSERT_TRUE(notes.has_value());
  // In t-in the prefix changes and the suffix inv-1 stays; t-bare changes too, with an empty
  // suffix. t-lower and t-wild guard against matching with a plain LIKE, which in SQLite ignores
  // ASCII case and lets '_' stand for any character, so it would rewrite both.
  EXPECT_EQ(*notes, (std::vector<std::string>{
                        "t-bare=CARD_INVOICE_CREDIT:",
                        "t-exp=CARD_INVOICE_PAYMENT:inv-4",
                        "t-in=CARD_INVOICE_CREDIT:inv-1",
                        "t-lower=card_invoice_payment:inv-2",
                        "t-null=NULL",
                        "t-out=CARD_INVOICE_PAYMENT:inv-1",
                        "t-wild=CARD-INVOICE-PAYMENT:inv-3",
                    }));
}

// A rebuild that cannot copy the old rows fails start-up and changes nothing.
TEST_F(MigrationTest, FailedRebuildLeavesTheOldTableWhole) {
  // This table needs a rebuild, as its type column has no check that admits card accounts, but it
  // has no icon column. The copy names icon and so fails partway, after the rebuild has begun.
  run_sql(R"sql(
    CREATE TABLE accounts (id TEXT PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL,
      balance_cents INTEGER NOT NULL DEFAULT 0, color TEXT NOT NULL DEFAULT '#a3e635',
      is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
    INSERT INTO accounts VALUES ('a1', 'Conta', 'checking', 10, '#111111', 1, 'c', 'u');
  )sql");
  // Receives the outcome of start-up through the pointer, while the return value of initialize
  // still carries the standard error text.
  Result<void> r;
  std::string err = initialize(&r);
  ASSERT_FALSE(r.has_value());
  // SQLite's own message reaches the caller without a prefix or rewording.
  EXPECT_EQ(r.error().text, "no such column: icon");
  // A failed start-up prints neither the success line nor the error; the error travels in the
  // result alone.
  EXPECT_EQ(err, "");

  auto c = open();
  // The half-built working table is gone, so the next start-up meets the same file as this one
  // did.
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'accounts_new'"), 0);
  // The row is listed with all its columns, so this also shows that none of the later columns was
  // left behind on the old table.
  EXPECT_EQ(rows_of(c, "accounts"),
            std::vector<std::string>{
                "id='a1';name='Conta';type='checking';balance_cents=10;color='#111111';"
                "is_active=1;created_at='c';updated_at='u';"});
}

// Models a rebuild that stopped while both tables existed. The old accounts table still holds the
// full data, so it is the source and the partial copy is thrown away.
TEST_F(MigrationTest, LeftoverAccountsNewBesideAccountsIsDropped) {
  // The leftover repeats the id a1 under another name and other timestamps, so the row read
  // afterwards reveals which table it came from.
  run_sql(kOldestAccounts + kOldestRest + kOldestRows + R"sql(
    CREATE TABLE accounts_new (
      id TEXT PRIMARY KEY, name TEXT NOT NULL,
      type TEXT NOT NULL CHECK(type IN ('checking','savings','digital','cash','investment','credit','credit_card')),
      balance_cents INTEGER NOT NULL DEFAULT 0, color TEXT NOT NULL DEFAULT '#a3e635', icon TEXT,
      is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
    INSERT INTO accounts_new (id, name, type, created_at, updated_at) VALUES ('a1', 'Meia copia', 'checking', 'x', 'x');
  )sql");
  EXPECT_EQ(initialize(), kOkLine);
  auto c = open();
  expect_golden_schema(c, {"loans"});
  // The name 'Conta Corrente' and the timestamps c1 and u1 come from accounts; 'Meia copia' and
  // 'x' would mean that the leftover had been used.
  EXPECT_EQ(account_row(c, "a1"),
            "Conta Corrente|checking|12345|#111111|bank|1|c1|u1|-|checking|0|-|-|-");
  // Card accounts are excluded because the backfill adds one for card1. That leaves a1 and a2, a3
  // having been dropped for its type.
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM accounts WHERE type <> 'credit_card'"), 2);
}

// Models a rebuild that stopped after the old table was dropped and before the new one was
// renamed. accounts_new then holds the sole copy of the rows, so dropping it as in the previous
// test would lose them.
TEST_F(MigrationTest, LeftoverAccountsNewAloneBecomesAccounts) {
  run_sql(R"sql(
    CREATE TABLE accounts_new (
      id TEXT PRIMARY KEY, name TEXT NOT NULL,
      type TEXT NOT NULL CHECK(type IN ('checking','savings','digital','cash','investment','credit','credit_card')),
      balance_cents INTEGER NOT NULL DEFAULT 0, color TEXT NOT NULL DEFAULT '#a3e635', icon TEXT,
      is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
    INSERT INTO accounts_new VALUES ('a1', 'Conta Corrente', 'checking', 12345, '#111111', 'bank', 1, 'c1', 'u1');
    INSERT INTO accounts_new VALUES ('a2', 'Poupança', 'savings', 500, '#222222', NULL, 0, 'c2', 'u2');
  )sql" + kOldestRest);
  run_sql(R"sql(
    PRAGMA foreign_keys=OFF;
    INSERT INTO transactions VALUES ('t1', 'a1', 'income', 1000, 'Salário', 'cat-salary', '2026-01-05', NULL, 'c');
  )sql");
  EXPECT_EQ(initialize(), kOkLine);
  auto c = open();
  // The renamed table gains its later columns at the end, in step order.
  expect_golden_schema(c, {"accounts", "loans"});
  EXPECT_EQ(account_row(c, "a1"),
            "Conta Corrente|checking|12345|#111111|bank|1|c1|u1|-|checking|0|-|-|-");
  // The subtype column arrives after the rows: they read its default.
  EXPECT_EQ(account_row(c, "a2"), "Poupança|savings|500|#222222|-|0|c2|u2|-|checking|0|-|-|-");
  // The references of other tables reach the renamed table.
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
  // A clean check could also mean that nothing refers to the table. Deleting a1 while t1 points at
  // it proves that the reference is live and that this connection enforces it.
  auto bad = c.batch("DELETE FROM accounts WHERE id = 'a1'");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text, "FOREIGN KEY constraint failed");
}

// Cards without a card account on a current file.
TEST_F(MigrationTest, BackfillLinksByNameOrCreatesOneAccountPerName) {
  // The first start-up creates a current file; the cards are then added behind its back, so the
  // second start-up finds them unlinked.
  initialize();
  // One card per rule: Nubank has an active card account to reuse, Inter has one that is inactive,
  // and the account named Visa is of the wrong type. Two cards share the name Visa to show whether
  // they also share the new account.
  run_sql(R"sql(
    INSERT INTO accounts (id, name, type, color, is_active, created_at, updated_at) VALUES
      ('acc-nu', 'Nubank', 'credit_card', '#000001', 1, 'c', 'u'),
      ('acc-inter-old', 'Inter', 'credit_card', '#000002', 0, 'c', 'u'),
      ('acc-visa-bank', 'Visa', 'checking', '#000003', 1, 'c', 'u');
    INSERT INTO cards (id, name, created_at) VALUES
      ('c-nu', 'Nubank', 'c'), ('c-inter', 'Inter', 'c'), ('c-visa1', 'Visa', 'c'), ('c-visa2', 'Visa', 'c');
  )sql");
  EXPECT_EQ(initialize(), kOkLine);

  auto c = open();
  EXPECT_EQ(text_at(c, "SELECT credit_card_account_id FROM cards WHERE id = 'c-nu'"), "acc-nu");
  // A missing value becomes an empty string, which fails the UUID match below. Without that match,
  // two unlinked Visa cards would compare equal and pass.
  auto inter =
      text_at(c, "SELECT credit_card_account_id FROM cards WHERE id = 'c-inter'").value_or("");
  auto visa1 =
      text_at(c, "SELECT credit_card_account_id FROM cards WHERE id = 'c-visa1'").value_or("");
  auto visa2 =
      text_at(c, "SELECT credit_card_account_id FROM cards WHERE id = 'c-visa2'").value_or("");
  // An inactive account of the right name and type is not reused; a new one is made.
  EXPECT_NE(inter, "acc-inter-old");
  EXPECT_EQ(visa1, visa2);
  // Three accounts were inserted, and the backfill adds one for Inter and one for both Visa cards:
  // 3 + 2 = 5.
  EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM accounts"), 5);

  // The shape of a random (version 4) UUID in lower case: the third group starts with 4 and the
  // fourth with 8, 9, a or b.
  std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(std::regex_match(inter, uuid)) << inter;
  EXPECT_TRUE(std::regex_match(visa1, uuid)) << visa1;

  // The inserted accounts have ids starting with 'acc-', which a UUID cannot match because its
  // first hyphen comes after eight digits. What remains are the created ones, Inter before Visa.
  auto created = c.query_all(
      "SELECT name, type, balance_cents, color, is_active, created_at, updated_at FROM accounts "
      "WHERE id NOT LIKE 'acc-%' ORDER BY name",
      [](const db::Row& r) {
        return r.text(0) + "|" + r.text(1) + "|" + std::to_string(r.i64(2)) + "|" + r.text(3) +
               "|" + std::to_string(r.i64(4)) + "|" + r.text(5) + "|" + r.text(6);
      });
  ASSERT_TRUE(created.has_value());
  // Must stop the test on a wrong count, because the elements are indexed directly below.
  ASSERT_EQ(created->size(), 2u);
  // One timestamp for the whole run, RFC 3339 in UTC from the clock.
  auto ts = (*created)[0].substr((*created)[0].rfind('|') + 1);
  // The last digit of the seconds is left open, so the check tolerates a few seconds of running
  // time.
  EXPECT_TRUE(ts.starts_with("2026-03-15T12:00:0") && ts.ends_with("+00:00")) << ts;
  // ts is taken from the updated_at of this first row. Using it for both timestamps of both rows
  // checks that the clock was read once for the run.
  EXPECT_EQ((*created)[0], "Inter|credit_card|0|#a3e635|1|" + ts + "|" + ts);
  EXPECT_EQ((*created)[1], "Visa|credit_card|0|#a3e635|1|" + ts + "|" + ts);
}

// Migration I covers the cards the backfill could not finish; its outcome is
// reported on standard error.
TEST_F(MigrationTest, MigrationICoversCardsTheBackfillLeft) {
  // One start-up under a given set of triggers. The triggers are SQL appended to the one that
  // blocks the backfill, stderr_text is compared whole, and linked counts the cards that have an
  // account afterwards.
  struct Case {
    const char* what;
    const char* triggers;
    bool ok;
    std::string stderr_text;
    int64_t linked;
  };
  // The backfill's insert is refused (its colour tells it apart from migration I's).
  const std::string block_backfill =
      "CREATE TRIGGER block_backfill BEFORE INSERT ON accounts WHEN NEW.color = '#a3e635' "
      "BEGIN SELECT RAISE(ABORT, 'sem backfill'); END;";
  // In all three cases the refused backfill neither stops start-up nor prints anything. The second
  // refuses migration I's insert as well, and that does stop it. The third lets the insert pass
  // but changes the type at once, so the lookup for a card account finds nothing: start-up still
  // succeeds, with a warning in place of the success line.
  const Case cases[] = {
      {"migration I links", "", true,
       "[migration I] backfilling 2 card(s) missing credit_card_account_id\n" + kOkLine, 2},
      {"migration I fails",
       "CREATE TRIGGER block_all BEFORE INSERT ON accounts WHEN NEW.color = '#6366f1' "
       "BEGIN SELECT RAISE(ABORT, 'sem contas de cartao'); END;",
       false, "[migration I] backfilling 2 card(s) missing credit_card_account_id\n", 0},
      {"accounts not found after insert",
       "CREATE TRIGGER retype AFTER INSERT ON accounts WHEN NEW.color = '#6366f1' "
       "BEGIN UPDATE accounts SET type = 'checking' WHERE id = NEW.id; END;",
       true,
       "[migration I] backfilling 2 card(s) missing credit_card_account_id\n"
       "[migration I] WARNING: 2 card(s) still have credit_card_account_id IS NULL\n",
       0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts from a new file, as triggers and cards are stored in it. The -wal and -shm
    // companions go too, because SQLite could otherwise take a leftover log to belong to the new
    // database. Removing a file that is not there is no error.
    std::filesystem::remove(path_);
    std::filesystem::remove(path_ + "-wal");
    std::filesystem::remove(path_ + "-shm");
    // Creates the tables that the cards and triggers below need.
    initialize();
    // The triggers are saved in the file, so they also act on the connection that the next
    // start-up opens for itself.
    run_sql(
        "INSERT INTO cards (id, name, created_at) VALUES ('c1', 'Alfa', 'c'), ('c2', 'Beta', "
        "'c');" +
        block_backfill + k.triggers);
    Result<void> r;
    // This second start-up is the one under test.
    std::string err = initialize(&r);
    EXPECT_EQ(r.has_value(), k.ok);
    // Reading the error is valid only on failure. The text is the one raised by the trigger,
    // passed on unchanged.
    if (!r) {
      EXPECT_EQ(r.error().text, "sem contas de cartao");
    }
    EXPECT_EQ(err, k.stderr_text);

    auto c = open();
    EXPECT_EQ(int_at(c, "SELECT COUNT(*) FROM cards WHERE credit_card_account_id IS NOT NULL"),
              k.linked);
    // With no card linked, the join below would have no rows to check.
    if (k.linked == 0) continue;
    auto rows = c.query_all(
        "SELECT c.name, a.id, a.name, a.type, a.balance_cents, a.color, a.is_active, a.created_at, "
        "a.updated_at "
        "FROM cards c JOIN accounts a ON a.id = c.credit_card_account_id ORDER BY c.id",
        [](const db::Row& r) {
          return std::vector<std::string>{r.text(0),
                                          r.text(1),
                                          r.text(2),
                                          r.text(3),
                                          std::to_string(r.i64(4)),
                                          r.text(5),
                                          std::to_string(r.i64(6)),
                                          r.text(7),
                                          r.text(8)};
        });
    ASSERT_TRUE(rows.has_value());
    // Same UUID shape as for the accounts made by the backfill.
    std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    for (const auto& row : *rows) {
      // Each account takes the name of the card that it was made for.
      EXPECT_EQ(row[0], row[2]);
      EXPECT_TRUE(std::regex_match(row[1], uuid)) << row[1];
      EXPECT_EQ(row[3], "credit_card");
      EXPECT_EQ(row[4], "0");
      EXPECT_EQ(row[5], "#6366f1");
      EXPECT_EQ(row[6], "1");
      EXPECT_TRUE(row[7].starts_with("2026-03-15 12:00:0")) << row[7];
      EXPECT_EQ(row[7].size(), 19u);
      EXPECT_EQ(row[7], row[8]);
    }
  }
}

// SQLite recognises its files by a fixed header, and plain text does not have it. The content must
// not be empty, since SQLite treats an empty file as a new database and start-up would succeed.
TEST_F(MigrationTest, FileThatIsNotADatabaseFailsWithItsErrorText) {
  {
    // The inner block ends with the file closed, so the text is flushed to disk before start-up
    // opens it.
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 200; ++i) std::fputs("isto nao e um banco de dados ", f);
    std::fclose(f);
  }
  Result<void> r;
  std::string err = initialize(&r);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "file is not a database");
  // The numeric code is kept beside the text, so a caller can tell this failure apart without
  // comparing messages.
  EXPECT_EQ(r.error().sqlite_code, SQLITE_NOTADB);
  // As with the failed rebuild, the error is returned and not printed.
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace morva::testing_db
