#pragma once
// A real database made by start-up (today 2025-03-10 in Sao Paulo, 15:00 UTC)
// with two bank accounts, calls through the real dispatcher, and a snapshot
// of every table the sync commands write.
#include <map>
#include <string>
#include <vector>

#include "app/database_startup.hpp"
#include "card_command_fixture.hpp"

namespace morva::testing {

class SyncTest : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    if (HasFatalFailure()) return;
    add_account("A", "Corrente");
    add_account("B", "Poupanca", "savings");
  }

  // One column (or expression) of one row, as text ("NULL" for null).
  std::string cell(const std::string& table, const std::string& id, const std::string& expr) {
    return text("SELECT " + expr + " FROM " + table + " WHERE id = '" + id + "'");
  }

  // Every row the sync commands may write; accounts without their update
  // times, which every balance recomputation restamps.
  std::map<std::string, std::vector<std::string>> snapshot() {
    std::map<std::string, std::vector<std::string>> out;
    for (const char* t : {"transactions", "cards", "card_invoices", "card_transactions",
                          "categories", "invoice_payments"})
      out[t] = dump(t);
    auto r = conn.for_each(
        "SELECT id, name, type, balance_cents, ifnull(parent_account_id, '-'), is_active "
        "FROM accounts ORDER BY id",
        [&](const db::Row& row) {
          out["accounts"].push_back(row.text(0) + "|" + row.text(1) + "|" + row.text(2) + "|" +
                                    std::to_string(row.i64(3)) + "|" + row.text(4) + "|" +
                                    std::to_string(row.i64(5)));
        });
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }

  // A restart (repair and recomputation) leaves every row and balance as is.
  void expect_restart_keeps_everything() {
    auto before = snapshot();
    auto restarted = app::prepare_startup_database();
    ASSERT_TRUE(restarted) << restarted.error().text;
    EXPECT_EQ(snapshot(), before);
  }

  // Local 22:30 of 2025-03-10 in Sao Paulo: already the 11th in UTC.
  static void set_late_evening() {
    auto t = clock::parse_rfc3339("2025-03-10T22:30:00-03:00");
    ASSERT_TRUE(t);
    clock::set_start(*t);
  }
};

}  // namespace morva::testing
