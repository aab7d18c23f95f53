#pragma once
// A closed invoice of 1000.00 on card "Visa" (two pending purchases, a
// scheduled payment in the linked bank account), the card's own account, the
// start-up connection for the asynchronous payment commands, and a snapshot
// of every table a payment touches.
#include <map>
#include <string>
#include <vector>

#include "app/database_startup.hpp"
#include "card_command_fixture.hpp"
#include "dispatch/app_state.hpp"

namespace morva::testing {

class InvoicePaymentTest : public CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    if (HasFatalFailure()) return;
    auto startup = app::prepare_startup_database();
    ASSERT_TRUE(startup) << startup.error().text;
    state_.connection = std::move(*startup);
    app_state = &state_;

    add_account("bank", "Corrente");
    add_account("savings", "Poupanca", "savings");
    add_account("cardacc", "Visa", "credit_card");
    add_card("card", "Visa", 5, 15, "bank");
    exec("UPDATE cards SET credit_card_account_id = 'cardacc' WHERE id = 'card'");
    add_invoice("inv", "card", "2025-03", "closed", 100000, "2025-03-15",
                "2025-03-05T12:00:00+00:00");
    add_purchase("p1", "card", "inv", 60000, "2025-02-20");
    add_purchase("p2", "card", "inv", 40000, "2025-03-12");
    add_bank_row("sched", "bank", "expense", 100000, "2025-03-15", "CARD_INVOICE_PAYMENT:inv",
                 "pending");
  }

  void TearDown() override {
    app_state = nullptr;
    state_.connection = db::Connection();
    CardCommandTest::TearDown();
  }

  // Every row a payment may write, table by table.
  std::map<std::string, std::vector<std::string>> snapshot() {
    std::map<std::string, std::vector<std::string>> out;
    for (const char* t : {"transactions", "accounts", "cards", "card_invoices", "card_transactions",
                          "invoice_payments", "loans", "loan_installments"})
      out[t] = dump(t);
    return out;
  }

  // A restart repairs transfer pairs and recomputes balances: every row and
  // balance stays as the payments left them.
  void expect_restart_keeps_rows() {
    auto before = snapshot();
    auto balances = dump_balances();
    auto restarted = app::prepare_startup_database();
    ASSERT_TRUE(restarted) << restarted.error().text;
    auto after = snapshot();
    before.erase("accounts");  // their update times move
    after.erase("accounts");
    EXPECT_EQ(after, before);
    EXPECT_EQ(dump_balances(), balances);
  }
  std::vector<std::string> dump_balances() {
    std::vector<std::string> out;
    auto r = conn.for_each(
        "SELECT id, balance_cents FROM accounts ORDER BY id",
        [&](const db::Row& row) { out.push_back(row.text(0) + " " + std::to_string(row.i64(1))); });
    EXPECT_TRUE(r) << r.error().text;
    return out;
  }

  std::string invoice_status() { return text("SELECT status FROM card_invoices WHERE id = 'inv'"); }
  int64_t credits() {
    return count(
        "SELECT COALESCE(SUM(amount_cents), 0) FROM transactions "
        "WHERE notes = 'CARD_INVOICE_CREDIT:inv' AND status = 'confirmed'");
  }

 private:
  AppState state_;
};

}  // namespace morva::testing
