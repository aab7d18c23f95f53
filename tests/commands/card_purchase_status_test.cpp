// Setting and toggling the reconciliation status of one card purchase
// through the real dispatcher.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

using namespace morva;
using Json = dispatch::Json;

namespace {

class PurchaseStatus : public morva::testing::CardCommandTest {
 protected:
  // Today 2025-03-10; March closes on the 25th, so both invoices are open.
  void SetUp() override {
    CardCommandTest::SetUp();
    add_account("bank", "Banco");
    add_card("card", "Black", 25, 5, "bank");
    add_invoice("mar", "card", "2025-03", "open", 1000, "2025-03-05");
    add_invoice("apr", "card", "2025-04", "open", 0, "2025-04-05");  // total not yet counted
    add_purchase("past", "card", "mar", 1000, "2025-03-09", "reconciled");
    add_purchase("next", "card", "apr", 1500, "2025-04-15", "reconciled");
    add_purchase("odd", "card", "apr", 500, "2025-04-20", "conferido");
    add_purchase("loose", "card", std::nullopt, 700, "2025-03-01", "reconciled");
  }
  std::string status_of(const std::string& id) {
    return text("SELECT status FROM card_transactions WHERE id = '" + id + "'");
  }
};

TEST_F(PurchaseStatus, ToggleAnswersTheStatusStored) {
  struct Case {
    const char* id;
    const char* answer;
  } cases[] = {
      {"next", "pending"},     // dated after today: stays pending
      {"next", "reconciled"},  // and back
      // Dated yesterday: the housekeeping reconciles it again, and the
      // answer says what is stored rather than what was asked.
      {"past", "reconciled"},
      {"odd", "reconciled"},  // any other stored text becomes reconciled
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    EXPECT_EQ(ok("toggle_card_transaction_reconciliation", {{"id", k.id}}), k.answer);
    EXPECT_EQ(status_of(k.id), k.answer);
  }
  // The toggle re-totals nothing.
  EXPECT_EQ(count("SELECT total_cents FROM card_invoices WHERE id = 'apr'"), 0);
  EXPECT_EQ(error("toggle_card_transaction_reconciliation", {{"id", "nope"}}),
            "Query returned no rows");
  EXPECT_EQ(error("toggle_card_transaction_reconciliation", {{"id", 7}}),
            "invalid args `id` for command `toggle_card_transaction_reconciliation`: invalid type: "
            "integer `7`, expected a string");
}

TEST_F(PurchaseStatus, UpdateStoresTheTextGivenAndReTotalsTheInvoice) {
  // No housekeeping: a past row set to pending stays pending.
  EXPECT_TRUE(
      ok("update_card_transaction_status", {{"id", "past"}, {"status", "pending"}}).is_null());
  EXPECT_EQ(status_of("past"), "pending");
  ok("update_card_transaction_status", {{"id", "odd"}, {"status", ""}});
  EXPECT_EQ(status_of("odd"), "");

  // Its invoice is re-totalled and its scheduled payment made.
  EXPECT_EQ(count("SELECT total_cents FROM card_invoices WHERE id = 'apr'"), 2000);
  EXPECT_EQ(count("SELECT amount_cents FROM transactions WHERE notes = 'CARD_INVOICE_PAYMENT:apr' "
                  "AND status = 'pending' AND date = '2025-04-05'"),
            2000);

  // A row without an invoice: only its status changes.
  auto invoices_before = dump("card_invoices");
  ok("update_card_transaction_status", {{"id", "loose"}, {"status", "pending"}});
  EXPECT_EQ(status_of("loose"), "pending");
  EXPECT_EQ(dump("card_invoices"), invoices_before);

  auto rows_before = dump("card_transactions");
  EXPECT_EQ(error("update_card_transaction_status", {{"id", "nope"}, {"status", "pending"}}),
            "Query returned no rows");
  EXPECT_EQ(dump("card_transactions"), rows_before);

  // The next command that runs the housekeeping reconciles the past rows.
  ok("get_card_transactions", {{"cardId", "card"}});
  EXPECT_EQ(status_of("past"), "reconciled");
  EXPECT_EQ(status_of("loose"), "reconciled");
  EXPECT_EQ(status_of("odd"), "");
}

}  // namespace
