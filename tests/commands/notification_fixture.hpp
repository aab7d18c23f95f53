#pragma once
// The dispatcher fixture with a clock set to local moments, loans and
// installments laid down with plain SQL, and the scan's feed at hand.
#include <optional>
#include <string>
#include <vector>

#include "card_command_fixture.hpp"

namespace morva::testing {

class NotificationTest : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    add_account("acc", "Conta corrente");
    set_local("2025-03-10T12:00:00");
  }

  // A local wall-clock moment in the tests' zone (UTC-3, no daylight saving).
  static void set_local(const std::string& moment) {
    auto t = clock::parse_rfc3339(moment + "-03:00");
    ASSERT_TRUE(t) << moment;
    clock::set_start(*t);
  }

  void prefs(Json change) { ok("update_notification_preferences", {{"input", std::move(change)}}); }

  Json scan() { return ok("run_notification_scan"); }

  // source_key of each listed event, in list order.
  static std::vector<std::string> keys(const Json& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e["source_key"]);
    return out;
  }
  // The listed event with this key, or null.
  static Json listed(const Json& feed, const std::string& key) {
    for (const auto& e : feed["events"])
      if (e["source_key"] == key) return e;
    return nullptr;
  }
  std::string event_id(const std::string& key) {
    return text("SELECT id FROM notification_events WHERE source_key = '" + key + "'");
  }

  void add_loan(const std::string& id, const std::string& description) {
    auto r = conn.execute(
        "INSERT INTO loans (id, operation_type, creditor, description, linked_account_id, "
        "first_due_date, created_at, updated_at) VALUES (?1, 'loan', 'Banco', ?2, 'acc', "
        "'2025-01-01', '2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00')",
        id, description);
    ASSERT_TRUE(r) << r.error().text;
  }
  void add_installment(const std::string& id, const std::string& loan, int number, int64_t amount,
                       const std::string& due, const std::string& status = "pending") {
    auto r = conn.execute(
        "INSERT INTO loan_installments (id, loan_id, installment_no, due_date, amount_cents, "
        "status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, '2025-01-01T00:00:00+00:00')",
        id, loan, number, due, amount, status);
    ASSERT_TRUE(r) << r.error().text;
  }
  // A transaction with its own description.
  void add_row(const std::string& id, const std::string& type, int64_t amount,
               const std::string& date, const std::string& description,
               std::optional<std::string> status = "pending",
               std::optional<std::string> notes = std::nullopt,
               const std::string& account = "acc") {
    auto r = conn.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, notes, created_at, status) VALUES (?1, ?2, ?3, ?4, ?5, 'cat-other', ?6, ?7, "
        "'2025-01-01T00:00:00+00:00', COALESCE(?8, 'confirmed'))",
        id, account, type, amount, description, date, notes, status);
    ASSERT_TRUE(r) << r.error().text;
  }
};

}  // namespace morva::testing
