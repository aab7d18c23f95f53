/*
 * Gives each test its own database and removes it afterwards. Set-up points the program at a new
 * folder, sets the date, runs the start-up and then opens the connection that all the helpers
 * share. The insert helpers write rows directly, storing statuses, totals and dates just as the
 * caller passes them, so a test must lay out rows that agree with each other. The read helpers
 * turn query results into plain values for comparison.
 */
#pragma once
// A real database file in a temporary folder, created by the real start-up,
// with a fixed clock and small SQL helpers to lay out cards, invoices,
// purchases and bank rows.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/database_startup.hpp"
#include "db/connection.hpp"
#include "support/clock.hpp"

namespace morva::testing {

class CardDbTest : public ::testing::Test {
 protected:
  // The order matters: neither the start-up nor `open_connection` is given a path, so the data
  // folder must be set before both. A derived fixture that overrides this must call it before
  // adding rows.
  void SetUp() override {
    // A writable array, because `mkdtemp` replaces the X characters in place; `dir_` can take the
    // name only after that call.
    char tmpl[] = "/tmp/morva-cards-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    db::set_data_dir(dir_);
    set_today("2025-03-10");
    auto startup = app::prepare_startup_database();
    ASSERT_TRUE(startup) << startup.error().text;
    auto c = db::open_connection();
    ASSERT_TRUE(c) << c.error().text;
    conn = std::move(*c);
  }

  // GoogleTest runs this even when an ASSERT has cut `SetUp` short, so `conn` and `dir_` may still
  // be empty here.
  void TearDown() override {
    // Replaces the open connection before its folder is deleted below.
    conn = db::Connection();
    clock::reset();
    db::set_data_dir({});
    std::filesystem::remove_all(dir_);
  }

  // Local noon of `date` in the tests' zone (America/Sao_Paulo, UTC-3).
  static void set_today(const std::string& date) {
    // Noon at -03:00 is 15:00 UTC, so 2025-03-10 is the same calendar day in both zones.
    auto t = clock::parse_rfc3339(date + "T12:00:00-03:00");
    ASSERT_TRUE(t);
    clock::set_start(*t);
  }

  void exec(const std::string& sql) {
    auto r = conn.batch(sql);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but carries
    // on. The same holds for the insert helpers below.
    ASSERT_TRUE(r) << r.error().text << "\n" << sql;
  }

  void add_account(const std::string& id, const std::string& name,
                   const std::string& type = "checking", bool active = true) {
    auto r = conn.execute(
        "INSERT INTO accounts (id, name, type, balance_cents, is_active, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, 0, ?4, '2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00')",
        id, name, type, active ? 1 : 0);
    ASSERT_TRUE(r) << r.error().text;
  }

  void add_card(const std::string& id, const std::string& name, int closing_day, int due_day,
                std::optional<std::string> linked = std::nullopt) {
    auto r = conn.execute(
        "INSERT INTO cards (id, name, brand, color, credit_limit_cents, closing_day, due_day, "
        "created_at, linked_account_id) "
        "VALUES (?1, ?2, 'visa', '#a3e635', 500000, ?3, ?4, '2025-01-01T00:00:00+00:00', ?5)",
        id, name, closing_day, due_day, linked);
    ASSERT_TRUE(r) << r.error().text;
  }

  void add_invoice(const std::string& id, const std::string& card, const std::string& month,
                   const std::string& status, int64_t total, const std::string& due_date,
                   std::optional<std::string> closed_at = std::nullopt,
                   std::optional<std::string> paid_at = std::nullopt) {
    // `total` is in cents and is not derived from purchases, so an invoice can have a total
    // without any purchase rows.
    auto r = conn.execute(
        "INSERT INTO card_invoices (id, card_id, reference_month, status, total_cents, due_date, "
        "closed_at, paid_at, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '2025-01-01T00:00:00+00:00')",
        id, card, month, status, total, due_date, closed_at, paid_at);
    ASSERT_TRUE(r) << r.error().text;
  }

  void add_purchase(const std::string& id, const std::string& card,
                    std::optional<std::string> invoice, int64_t amount, const std::string& date,
                    const std::string& status = "pending",
                    std::optional<std::string> group = std::nullopt, int recurrence = 0) {
    // `?1` serves as both id and description: id "p1" gives "Compra p1". The row is always
    // installment 1 of 1, even when `group` is set.
    auto r = conn.execute(
        "INSERT INTO card_transactions (id, card_id, invoice_id, description, category, "
        "amount_cents, date, installment_current, installment_total, status, created_at, "
        "installment_group_id, recurrence_months) "
        "VALUES (?1, ?2, ?3, 'Compra ' || ?1, 'Mercado', ?4, ?5, 1, 1, ?6, "
        "'2025-01-01T00:00:00+00:00', ?7, ?8)",
        id, card, invoice, amount, date, status, group, recurrence);
    ASSERT_TRUE(r) << r.error().text;
  }

  void add_bank_row(const std::string& id, const std::string& account, const std::string& type,
                    int64_t amount, const std::string& date, std::optional<std::string> notes,
                    const std::string& status = "confirmed",
                    const std::string& created_at = "2025-01-01T00:00:00+00:00") {
    // `created_at` is bound before `status`, the reverse of the parameter order; both are strings,
    // so the compiler would not notice a swap. `notes` can tie the row to an invoice, as in
    // "CARD_INVOICE_CREDIT:2025-01".
    auto r = conn.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, notes, created_at, status) "
        "VALUES (?1, ?2, ?3, ?4, 'Linha ' || ?1, 'cat-other', ?5, ?6, ?7, ?8)",
        id, account, type, amount, date, notes, created_at, status);
    ASSERT_TRUE(r) << r.error().text;
  }

  int64_t count(const std::string& sql) {
    auto r = conn.query_one(sql, [](const db::Row& row) { return row.i64(0); });
    EXPECT_TRUE(r) << r.error().text;
    // A failed query gives -1, which no COUNT can return; `balance` passes the same value on.
    return r ? *r : -1;
  }
  // The account's stored balance in cents.
  int64_t balance(const std::string& account) {
    return count("SELECT balance_cents FROM accounts WHERE id = '" + account + "'");
  }

  std::string text(const std::string& sql) {
    auto r = conn.query_one(
        sql, [](const db::Row& row) { return row.is_null(0) ? std::string("NULL") : row.text(0); });
    EXPECT_TRUE(r) << r.error().text;
    return r ? *r : std::string("<error>");
  }

  // Every row of `table`, ordered by id, each column as text ("NULL" for null).
  std::vector<std::string> dump(const std::string& table) {
    std::vector<std::string> out;
    // The fixed order lets two dumps be compared directly to show that a table did not change. The
    // table name is joined into the text because SQL parameters cannot stand for identifiers.
    auto r = conn.for_each("SELECT * FROM " + table + " ORDER BY id", [&](const db::Row& row) {
      sqlite3_stmt* st = row.raw();
      std::string line;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        // SQLite returns a null pointer for NULL, and its text buffer lasts only until the row
        // moves on, so the value is copied at once. Columns a, NULL and 5 give "a|NULL|5|".
        const unsigned char* v = sqlite3_column_text(st, i);
        line += v ? reinterpret_cast<const char*>(v) : "NULL";
        line += '|';
      }
      out.push_back(line);
    });
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }

  db::Connection conn;

 private:
  std::filesystem::path dir_;
};

}  // namespace morva::testing
