// The all-cards metrics through the real dispatcher, against figures worked
// out by hand.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

using namespace morva;
using Json = dispatch::Json;

namespace {

class Metrics : public morva::testing::CardCommandTest {
 protected:
  std::string card_with_limit(const std::string& name, int64_t limit) {
    auto input = card_input(name);
    input["credit_limit_cents"] = limit;
    return ok("create_card", {{"input", input}})["id"].get<std::string>();
  }
  // limit, current, used, available, pending, reconciled, future, count, month
  static Json figures(int64_t limit, int64_t current, int64_t used, int64_t available,
                      int64_t pending, int64_t reconciled, int64_t future, int count) {
    return {{"total_limit_cents", limit},
            {"total_current_invoice_cents", current},
            {"total_used_cents", used},
            {"total_available_cents", available},
            {"total_pending_cents", pending},
            {"total_reconciled_cents", reconciled},
            {"total_future_installments_cents", future},
            {"cards_count", count},
            {"reference_month", "2025-03"}};
  }
  void buy(const std::string& card, const std::string& what, int64_t amount,
           const std::string& date, int installments = 1) {
    auto in = purchase(card, what, amount, date);
    in["installment_total"] = installments;
    ok("create_card_transaction", {{"input", in}});
  }
};

// Today 2025-03-10; cards close on the 25th.
TEST_F(Metrics, FiguresFollowPurchasesPaymentsAndStatuses) {
  EXPECT_EQ(ok("get_all_cards_metrics"), figures(0, 0, 0, 0, 0, 0, 0, 0));

  // 12000 in three installments of 4000 from today: March's is reconciled
  // by the housekeeping, April's and May's wait.
  auto a = card_with_limit("A", 100000);
  buy(a, "TV", 12000, "2025-03-10", 3);
  EXPECT_EQ(ok("get_all_cards_metrics"), figures(100000, 4000, 12000, 88000, 0, 4000, 8000, 1));

  // April's invoice paid in full: no longer used, still a future installment.
  add_account("bank", "Banco");
  auto april = text("SELECT id FROM card_invoices WHERE reference_month = '2025-04'");
  add_bank_row("pay", "bank", "income", 4000, "2025-03-10", "CARD_INVOICE_CREDIT:" + april);
  exec(
      "UPDATE card_invoices SET status = 'paid', paid_at = '2025-03-10T12:00:00+00:00' "
      "WHERE id = '" +
      april + "'");
  EXPECT_EQ(ok("get_all_cards_metrics"), figures(100000, 4000, 8000, 92000, 0, 4000, 8000, 1));

  // A refund today lowers the invoice and the reconciled figure.
  buy(a, "Estorno", -1500, "2025-03-10");
  EXPECT_EQ(ok("get_all_cards_metrics"), figures(100000, 2500, 6500, 93500, 0, 2500, 8000, 1));

  // Dated after today: pending until marked reconciled; the invoice total
  // does not change with the status.
  buy(a, "Jantar", 1000, "2025-03-20");
  EXPECT_EQ(ok("get_all_cards_metrics"), figures(100000, 3500, 7500, 92500, 1000, 2500, 8000, 1));
  auto dinner = text("SELECT id FROM card_transactions WHERE description = 'Jantar'");
  ok("update_card_transaction_status", {{"id", dinner}, {"status", "reconciled"}});
  EXPECT_EQ(ok("get_all_cards_metrics"), figures(100000, 3500, 7500, 92500, 0, 3500, 8000, 1));

  // A second card without limit takes the available figure below zero; a
  // single purchase in a later month is no future installment.
  auto b = card_with_limit("B", 0);
  buy(b, "Viagem", 200000, "2025-03-10");
  buy(b, "Hotel", 30000, "2025-06-01");
  EXPECT_EQ(ok("get_all_cards_metrics"),
            figures(100000, 203500, 207500, -107500, 0, 203500, 8000, 2));
}

TEST_F(Metrics, AFailedSumIsAnErrorNotZero) {
  // Limits are not bounded on the way in from the cloud copy.
  card_with_limit("A", 0);
  card_with_limit("B", 0);
  exec("UPDATE cards SET credit_limit_cents = 9000000000000000000");
  EXPECT_EQ(error("get_all_cards_metrics"), "integer overflow");
}

}  // namespace
