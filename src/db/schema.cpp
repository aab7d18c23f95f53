#include "db/schema.hpp"

#include <cstdio>
#include <span>
#include <string>

#include "db/schema_sql.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"

// The file stores no schema version: the same fixed sequence runs at every
// start-up. Each step is either fatal (its error ends start-up) or ignored (a
// failure leaves the file as it was and the next step runs). Nothing here runs
// inside an outer transaction, so whatever succeeded stays.
namespace morva::db {
namespace {

namespace sql = schema_sql;

struct Column {
  std::string_view table;
  std::string_view name;
  std::string_view definition;
};

// Column additions, grouped by the step that makes them.
constexpr Column kTransactionColumns[] = {
    {"transactions", "recurrence_type", "TEXT DEFAULT 'single'"},
    {"transactions", "recurrence_interval", "INTEGER DEFAULT NULL"},
    {"transactions", "recurrence_count", "INTEGER DEFAULT NULL"},
    {"transactions", "recurrence_current", "INTEGER DEFAULT NULL"},
    {"transactions", "recurrence_group_id", "TEXT DEFAULT NULL"},
    {"transactions", "fitid", "TEXT"},
    {"transactions", "status", "TEXT NOT NULL DEFAULT 'confirmed'"},
    {"transactions", "transfer_destination_account_id", "TEXT"},
    {"transactions", "transfer_link_id", "TEXT"},
    {"transactions", "transfer_role", "TEXT"},
    {"transactions", "transfer_kind", "TEXT"},
};
constexpr Column kAccountColumns[] = {
    {"accounts", "parent_account_id", "TEXT REFERENCES accounts(id) ON DELETE CASCADE"},
    {"accounts", "account_subtype",
     "TEXT CHECK(account_subtype IN ('checking','savings','capitalization','quota')) DEFAULT "
     "'checking'"},
    {"accounts", "counts_as_patrimony", "INTEGER NOT NULL DEFAULT 0"},
};
constexpr Column kCardColumns[] = {
    {"cards", "linked_account_id", "TEXT REFERENCES accounts(id)"},
    {"card_transactions", "installment_group_id", "TEXT"},
};
constexpr Column kSlugColumns[] = {
    {"accounts", "bank_slug", "TEXT"},
    {"cards", "bank_slug", "TEXT"},
    {"accounts", "balance_reference_cents", "INTEGER"},
    {"accounts", "balance_reference_date", "TEXT"},
};
constexpr Column kCategoryColumns[] = {
    {"categories", "product", "TEXT NOT NULL DEFAULT 'transactions'"},
    {"categories", "parent_id", "TEXT"},
};
constexpr Column kLoanColumns[] = {
    {"loans", "amortization_method", "TEXT NOT NULL DEFAULT 'spv'"},
};
constexpr Column kUsuarioColumns[] = {
    {"usuario", "email_enviado", "INTEGER NOT NULL DEFAULT 0"},
};
constexpr Column kNotificationColumns[] = {
    {"notification_preferences", "notify_budgets", "INTEGER NOT NULL DEFAULT 1"},
};
constexpr Column kCardAccountColumns[] = {
    {"cards", "credit_account_id", "TEXT REFERENCES accounts(id)"},
    {"cards", "credit_card_account_id", "TEXT REFERENCES accounts(id)"},
};
constexpr Column kCardAccountColumnAgain[] = {
    {"cards", "credit_card_account_id", "TEXT REFERENCES accounts(id)"},
};
constexpr Column kLaterColumns[] = {
    {"card_transactions", "recurrence_months", "INTEGER DEFAULT 0"},
    {"transactions", "updated_at", "TEXT"},
    {"transactions", "invoice_payment_id", "TEXT"},
    {"transactions", "is_invoice_payment", "INTEGER NOT NULL DEFAULT 0"},
};
constexpr Column kInvoiceColumns[] = {
    {"card_invoices", "reopened_at", "TEXT"},
    {"card_invoices", "amount_paid_cents", "INTEGER NOT NULL DEFAULT 0"},
    {"card_invoices", "payment_account_id", "TEXT REFERENCES accounts(id)"},
    {"card_invoices", "advance_payment_cents", "INTEGER NOT NULL DEFAULT 0"},
};
constexpr Column kInvoicePaymentColumns[] = {
    {"invoice_payments", "card_account_tx_id", "TEXT"},
    {"invoice_payments", "notes", "TEXT"},
    {"invoice_payments", "paid_at", "TEXT"},
};

// Each addition runs alone; on a current file it fails because the column
// exists, which is expected and dropped.
void add_columns(Connection& c, std::span<const Column> columns) {
  for (const auto& col : columns) {
    std::string stmt = "ALTER TABLE ";
    stmt.append(col.table)
        .append(" ADD COLUMN ")
        .append(col.name)
        .append(" ")
        .append(col.definition);
    (void)c.batch(stmt);
  }
}

// A failed count counts as 0.
int64_t count(Connection& c, std::string_view query) {
  auto n = c.query_one(query, [](const Row& r) { return r.i64(0); });
  return n ? *n : 0;
}

// A rebuild of `accounts` interrupted by an earlier version leaves
// `accounts_new` behind. Half-built beside `accounts`: dropped; alone: it
// holds the accounts.
Result<void> resolve_leftover_accounts_new(Connection& c) {
  MORVA_CHECK(c.batch("PRAGMA foreign_keys = OFF"));
  auto leftover =
      count(c, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='accounts_new'");
  auto accounts =
      count(c, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='accounts'");
  if (leftover > 0) {
    if (accounts > 0) {
      MORVA_CHECK(c.batch("DROP TABLE accounts_new"));
    } else {
      MORVA_CHECK(c.batch("ALTER TABLE accounts_new RENAME TO accounts"));
    }
  }
  return {};
}

// An `accounts` definition that predates card accounts is rebuilt.
// Every column the old table shares with the current one is copied, inside
// one transaction, so a failure leaves the old table whole. Rows that break
// the current constraints (an unknown type, a NULL where none is allowed)
// are left out by OR IGNORE.
Result<void> rebuild_accounts_if_old(Connection& c) {
  auto def = c.query_one("SELECT sql FROM sqlite_master WHERE type='table' AND name='accounts'",
                         [](const Row& r) { return r.text(0); });
  if (def && def->find("credit_card") != std::string::npos) return {};

  auto old_columns =
      c.query_all("PRAGMA table_info(accounts)", [](const Row& r) { return r.text(1); });
  auto shared = [&](std::string_view name) {
    if (!old_columns) return false;
    for (const auto& o : *old_columns)
      if (o == name) return true;
    return false;
  };
  // Names come from the fixed list above, never from the file.
  std::string columns;
  int i = 0;
  for (auto name : sql::kAccountsColumns) {
    if (i++ >= sql::kAccountsBaseColumns && !shared(name)) continue;
    if (!columns.empty()) columns += ", ";
    columns += name;
  }

  auto tx = MORVA_TRY(Transaction::begin(c));
  MORVA_CHECK(c.batch(sql::kCreateAccountsNew));
  MORVA_CHECK(c.batch("INSERT OR IGNORE INTO accounts_new (" + columns + ") SELECT " + columns +
                      " FROM accounts"));
  MORVA_CHECK(c.batch("DROP TABLE accounts"));
  MORVA_CHECK(c.batch("ALTER TABLE accounts_new RENAME TO accounts"));
  return tx.commit();
}

// Notification preferences table, its seed row (timestamp from the clock), events.
Result<void> create_notification_tables(Connection& c) {
  MORVA_CHECK(c.batch(sql::kNotificationPreferences));
  MORVA_CHECK(c.execute(sql::kNotificationPreferencesSeed, clock::now_sqlite_datetime()));
  return c.batch(sql::kNotificationEvents);
}

// Every card points to an account of type credit_card named like it,
// an existing active one when there is one. A failure ends the step at that
// card; the backfill in SQL below then covers the cards left over.
void backfill_card_accounts(Connection& c) {
  auto cards = c.query_all(sql::kCardsWithoutAccount, [](const Row& r) {
    return std::pair{r.text(0), r.text(1)};
  });
  if (!cards) return;
  const std::string now = clock::now_rfc3339();
  for (const auto& [card_id, name] : *cards) {
    auto found = c.query_opt(
        sql::kFindCardAccountByName, [](const Row& r) { return r.text(0); }, name);
    std::string account_id;
    if (found && *found) {
      account_id = **found;
    } else {
      account_id = ids::uuid_v4();
      if (!c.execute(sql::kInsertCardAccount, account_id, name, now)) return;
    }
    if (!c.execute(sql::kLinkCardAccount, account_id, card_id)) return;
  }
}

// The second card-account backfill: the cards still without an account get
// one made in SQL. Reports on standard error at every start-up, in lines that
// keep their historical "[migration I]" prefix.
Result<void> migration_i(Connection& c) {
  auto missing = count(c, sql::kCountCardsWithoutAccount);
  if (missing > 0) {
    std::fprintf(stderr, "[migration I] backfilling %lld card(s) missing credit_card_account_id\n",
                 static_cast<long long>(missing));
    MORVA_CHECK(c.execute(sql::kMigrationIInsert, clock::now_sqlite_datetime()));
    MORVA_CHECK(c.execute(sql::kMigrationIUpdate));
  }
  auto left = count(c, sql::kCountCardsWithoutAccount);
  if (left > 0) {
    std::fprintf(stderr,
                 "[migration I] WARNING: %lld card(s) still have credit_card_account_id IS NULL\n",
                 static_cast<long long>(left));
  } else {
    std::fprintf(stderr, "[migration I] OK: all cards have credit_card_account_id set\n");
  }
  return {};
}

// The card housekeeping's marks: table and triggers come together or not at
// all (the housekeeping then visits everything), and a new table starts with
// the mark that sends the next run over everything.
void add_card_refresh_marks(Connection& c) {
  const auto present = count(
      c, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='card_refresh_marks'");
  if (!c.batch("BEGIN")) return;
  bool done = (present == 1 || c.batch(sql::kCardRefreshMarksTable)) &&
              c.batch(sql::kCardRefreshMarkTriggers);
  (void)c.batch(done ? "COMMIT" : "ROLLBACK");
}

}  // namespace

Result<void> restore_seeded_categories(Connection& c) {
  MORVA_CHECK(c.batch(sql::kBankCategorySeeds));
  MORVA_CHECK(c.batch(sql::kCardCategorySeeds));
  MORVA_CHECK(c.batch(sql::kLoanCategory));
  return {};
}

Result<void> initialize_database(Connection& c) {
  MORVA_CHECK(resolve_leftover_accounts_new(c));  // 1
  MORVA_CHECK(c.batch(sql::kBase));               // 2
  MORVA_CHECK(c.batch(sql::kBankCategorySeeds));
  add_columns(c, kTransactionColumns);                                       // 3
  for (auto stmt : sql::kTransactionIndexes) MORVA_CHECK(c.batch(stmt));     // 4
  MORVA_CHECK(c.batch("PRAGMA foreign_keys = OFF"));                         // 5
  MORVA_CHECK(rebuild_accounts_if_old(c));                                   // 6
  MORVA_CHECK(c.batch("PRAGMA foreign_keys = ON"));                          // 7
  add_columns(c, kAccountColumns);                                           // 8
  (void)c.batch(sql::kSubtypeNormalisation);                                 // 9
  add_columns(c, kCardColumns);                                              // 10
  (void)c.batch(sql::kCardTransactionIndexes);                               // 11
  add_columns(c, kSlugColumns);                                              // 12
  add_columns(c, kCategoryColumns);                                          // 13
  if (c.batch(sql::kCategoryBatch)) (void)c.batch(sql::kCardCategorySeeds);  // 14
  (void)c.batch(sql::kLoanCategory);                                         // 15
  add_columns(c, kLoanColumns);                                              // 16
  (void)c.batch(sql::kUsuario);                                              // 17
  add_columns(c, kUsuarioColumns);
  (void)create_notification_tables(c);  // 18
  add_columns(c, kNotificationColumns);
  add_columns(c, kCardAccountColumns);             // 19
  backfill_card_accounts(c);                       // 20
  (void)c.batch(sql::kBudgets);                    // 21
  add_columns(c, kCardAccountColumnAgain);         // 22
  MORVA_CHECK(migration_i(c));                     // 23
  add_columns(c, kLaterColumns);                   // 24
  (void)c.batch(sql::kInvoicePayments);            // 25
  (void)c.batch(sql::kCreditTagRepair);            // 26
  add_columns(c, kInvoiceColumns);                 // 27
  (void)c.batch(sql::kInvoicePaymentsSecondForm);  // 28
  add_columns(c, kInvoicePaymentColumns);
  bool speed_indexes = true;
  for (auto stmt : sql::kSpeedIndexes) speed_indexes = c.batch(stmt).has_value() && speed_indexes;
  if (speed_indexes) (void)c.batch(sql::kRetiredSpeedIndexes);
  add_card_refresh_marks(c);
  return {};
}

}  // namespace morva::db
