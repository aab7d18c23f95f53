// The all-cards metrics through the real dispatcher, against figures worked
// out by hand.
#include <gtest/gtest.h>

#include <map>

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

  // Dated after today: pending, and holding no limit, until marked
  // reconciled; the invoice total does not change with the status.
  buy(a, "Jantar", 1000, "2025-03-20");
  EXPECT_EQ(ok("get_all_cards_metrics"), figures(100000, 3500, 6500, 93500, 1000, 2500, 8000, 1));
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

// Every read that shows a card's limit tells the same story: each card's
// view gives one used amount whatever month is asked, its split adds up to
// it, and the all-cards totals are the cards' own figures summed. Card A owes
// an overdue February partly paid, March and an installment in April; card
// B has a purchase after its closing day in April's invoice, less a refund.
TEST_F(Metrics, TheCardViewsAndTheTotalsAgree) {
  add_account("bank", "Banco");
  auto a = card_with_limit("A", 100000);
  auto b = card_with_limit("B", 50000);
  buy(a, "TV", 12000, "2025-02-10", 3);   // 4000 in February, March and April
  buy(a, "Mercado", 5000, "2025-03-05");  // due: counts
  buy(a, "Show", 3000, "2025-03-20");     // still to come: not yet
  auto feb = text("SELECT id FROM card_invoices WHERE card_id = '" + a +
                  "' AND reference_month = '2025-02'");
  ok("pay_invoice",
     {{"input", {{"invoice_id", feb}, {"account_id", "bank"}, {"amount_cents", 1500}}}});
  auto in = purchase(b, "Passagem", 20000, "2025-03-09");
  in["target_invoice_month"] = "2025-04";
  ok("create_card_transaction", {{"input", in}});
  in = purchase(b, "Estorno", -2000, "2025-03-09");
  in["target_invoice_month"] = "2025-04";
  ok("create_card_transaction", {{"input", in}});

  // By hand: A holds 4000 - 1500 + (4000 + 5000) + 4000 = 15500, B 18000.
  const std::map<std::string, int64_t> by_hand = {{a, 15500}, {b, 18000}};
  for (const auto& [card, used] : by_hand) {
    for (const char* month : {"2025-01", "2025-02", "2025-03", "2025-04", "2025-07"}) {
      SCOPED_TRACE(month);
      auto m = ok("get_card_invoice_metrics", {{"cardId", card}, {"referenceMonth", month}});
      EXPECT_EQ(m["used_cents"], used);
      EXPECT_EQ(m["available_cents"], m["credit_limit_cents"].get<int64_t>() - used);
      EXPECT_EQ(m["invoice_used_cents"].get<int64_t>() +
                    m["installments_used_cents"].get<int64_t>() +
                    m["other_invoices_used_cents"].get<int64_t>(),
                used);
    }
  }
  auto march = ok("get_card_invoice_metrics", {{"cardId", a}, {"referenceMonth", "2025-03"}});
  EXPECT_EQ(march["invoice_used_cents"], 9000);
  EXPECT_EQ(march["installments_used_cents"], 4000);
  EXPECT_EQ(march["other_invoices_used_cents"], 2500);  // February, partly paid

  auto all = ok("get_all_cards_metrics");
  EXPECT_EQ(all["total_used_cents"], 15500 + 18000);
  EXPECT_EQ(all["total_available_cents"], 150000 - 33500);
}

TEST_F(Metrics, AFailedSumIsAnErrorNotZero) {
  // Limits are not bounded on the way in from the cloud copy.
  card_with_limit("A", 0);
  card_with_limit("B", 0);
  exec("UPDATE cards SET credit_limit_cents = 9000000000000000000");
  EXPECT_EQ(error("get_all_cards_metrics"), "integer overflow");
}

}  // namespace
