#pragma once
// A real database made by start-up (today 2025-03-10 in Sao Paulo) with
// helpers that lay out accounts and bank rows of every shape the ledger meets.
#include <optional>
#include <string>

#include "card_fixture.hpp"

namespace morva::testing {

struct LedgerRow {
  std::string id;
  std::string account = "A";
  std::string type = "expense";
  int64_t amount = 1000;
  std::string date = "2025-03-01";
  std::string status = "confirmed";
  std::optional<std::string> destination;
  std::optional<std::string> link;
  std::optional<std::string> role;
  std::optional<std::string> notes;
  std::string created_at = "2025-03-01T10:00:00+00:00";
  std::string description = "Linha";
  std::string category = "cat-other";
  std::optional<std::string> recurrence_group;
  std::optional<int64_t> recurrence_current;
};

// Inserts a row as laid out, bypassing every command.
inline void put_row(db::Connection& conn, const LedgerRow& r) {
  auto res = conn.execute(
      "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
      "date, notes, created_at, status, transfer_destination_account_id, transfer_link_id, "
      "transfer_role, recurrence_group_id, recurrence_current) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
      r.id, r.account, r.type, r.amount, r.description, r.category, r.date, r.notes, r.created_at,
      r.status, r.destination, r.link, r.role, r.recurrence_group, r.recurrence_current);
  ASSERT_TRUE(res) << res.error().text;
}

class LedgerDbTest : public CardDbTest {
 protected:
  void SetUp() override {
    CardDbTest::SetUp();
    if (HasFatalFailure()) return;
    add_account("A", "Conta A");
    add_account("B", "Conta B");
    add_account("C", "Conta C");
  }

  void put(const LedgerRow& r) { put_row(conn, r); }

  // "id account type amount date status dest link role notes created_at" per row, by id.
  std::vector<std::string> ledger() {
    std::vector<std::string> out;
    auto r = conn.for_each(
        "SELECT id, account_id, type, amount_cents, date, status, "
        "ifnull(transfer_destination_account_id, '-'), ifnull(transfer_link_id, '-'), "
        "ifnull(transfer_role, '-'), ifnull(notes, '-'), created_at FROM transactions ORDER BY id",
        [&](const db::Row& row) {
          std::string line;
          for (int i = 0; i < 11; ++i) {
            line += (i ? " " : "");
            line += i == 3 ? std::to_string(row.i64(i)) : row.text(i);
          }
          out.push_back(line);
        });
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }
};

}  // namespace morva::testing
