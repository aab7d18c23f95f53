// A long, seeded walk of card and invoice commands through the real
// dispatcher, checking after every step what must hold whatever the order of
// the writes: each invoice's total is the sum of its purchases, and each
// invoice not paid that still owes something has exactly one pending
// scheduled payment, in its card's linked account, on its due date, for what
// its confirmed credits leave; a paid invoice has none.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "card_command_fixture.hpp"
#include "support/dates.hpp"

using namespace morva;
using Json = dispatch::Json;

namespace {

class InvoiceWalk : public morva::testing::CardCommandTest {
 protected:
  std::vector<std::string> ids(const std::string& sql) {
    auto r = conn.query_all(sql, [](const db::Row& row) { return row.text(0); });
    EXPECT_TRUE(r) << r.error().text;
    return r ? *r : std::vector<std::string>{};
  }

  void check_invoices(const std::string& step) {
    struct Invoice {
      std::string id, status, due;
      int64_t total;
      std::optional<std::string> linked;
    };
    auto invoices = conn.query_all(
        "SELECT ci.id, ci.status, ci.due_date, ci.total_cents, c.linked_account_id "
        "FROM card_invoices ci JOIN cards c ON c.id = ci.card_id",
        [](const db::Row& r) {
          return Invoice{r.text(0), r.text(1), r.text(2), r.i64(3), r.opt_text(4)};
        });
    ASSERT_TRUE(invoices);
    for (const auto& inv : *invoices) {
      if (inv.status == "paid")
        paid_.insert(inv.id);
      else if (paid_.count(inv.id))
        ++unpaid_again_;
      const std::string where = " = '" + inv.id + "'";
      EXPECT_EQ(count("SELECT COALESCE(SUM(amount_cents), 0) FROM card_transactions "
                      "WHERE invoice_id" +
                      where),
                inv.total)
          << step << " " << inv.id;
      int64_t credits = count(
          "SELECT COALESCE(SUM(amount_cents), 0) FROM transactions WHERE notes = "
          "'CARD_INVOICE_CREDIT:' || '" +
          inv.id + "' AND COALESCE(status, 'confirmed') = 'confirmed'");
      std::string expected;
      if (inv.status != "paid" && inv.linked && inv.total - credits > 0)
        expected = *inv.linked + " " + std::to_string(inv.total - credits) + " " + inv.due;
      EXPECT_EQ(text("SELECT COALESCE(group_concat(account_id || ' ' || amount_cents || ' ' || "
                     "date, ';'), '') FROM transactions WHERE status = 'pending' AND notes = "
                     "'CARD_INVOICE_PAYMENT:' || '" +
                     inv.id + "'"),
                expected)
          << step << " " << inv.id << " " << inv.status;
    }
  }

  std::set<std::string> paid_;  // invoices seen paid
  int unpaid_again_ = 0;        // checks that found one of them not paid any more
};

TEST_F(InvoiceWalk, TotalsAndScheduledPaymentsHoldAfterEveryCommand) {
  add_account("bank-a", "Banco A");
  add_account("bank-b", "Banco B");
  const std::vector<std::pair<std::string, std::string>> cards{
      {create_card("A", 5, 12, "bank-a"), "A"}, {create_card("B", 28, 3, "bank-b"), "B"}};
  const std::vector<std::string> scopes{"single", "future", "all"};
  std::mt19937 rng(1);
  auto pick = [&](size_t n) { return rng() % n; };
  auto day = *dates::parse("2025-03-10");
  auto month_near = [&] {
    return dates::format_month(dates::add_months(day, int64_t(pick(5)) - 2));
  };

  for (int step = 0; step < 300; ++step) {
    const auto& [card, name] = cards[pick(2)];
    const std::string date = dates::format(dates::add_days(day, int64_t(pick(120)) - 60));
    // rowid order keeps the walk the same from run to run.
    auto rows = ids("SELECT id FROM card_transactions ORDER BY rowid");
    auto invoices = ids("SELECT id FROM card_invoices ORDER BY rowid");
    const auto op = pick(10);
    if (op <= 2) {
      auto input = purchase(card, "Compra", int64_t(pick(20000)) - 3000, date);
      if (pick(2)) input["installment_total"] = 1 + pick(6);
      if (pick(3) == 0) input["target_invoice_month"] = month_near();
      call("create_card_transaction", {{"input", input}});
    } else if (op == 3 && !rows.empty()) {
      Json input = {{"id", rows[pick(rows.size())]},
                    {"description", "Editada"},
                    {"category", "Outros"},
                    {"amount_cents", pick(9000)},
                    {"date", date},
                    {"scope", scopes[pick(3)]}};
      if (pick(2)) input["target_invoice_month"] = month_near();
      call("update_card_transaction", {{"input", input}});
    } else if (op == 4 && !rows.empty()) {
      call("delete_card_transaction_scope",
           {{"id", rows[pick(rows.size())]}, {"scope", scopes[pick(3)]}});
    } else if (op == 5 && !invoices.empty()) {
      const char* command[] = {"close_invoice", "reopen_invoice", "dismiss_invoice"};
      call(command[pick(3)], {{"invoiceId", invoices[pick(invoices.size())]}});
    } else if (op == 6) {
      auto input = card_input(name, int(1 + pick(31)), int(1 + pick(31)),
                              pick(4) ? Json(name == "A" ? "bank-a" : "bank-b") : Json(nullptr));
      input["id"] = card;
      call("update_card", {{"input", input}});
    } else if (op == 7 && !rows.empty()) {
      if (pick(2))
        call("toggle_card_transaction_reconciliation", {{"id", rows[pick(rows.size())]}});
      else
        call("update_card_transaction_status",
             {{"id", rows[pick(rows.size())]}, {"status", "pending"}});
    } else if (op == 8) {
      day = dates::add_days(day, int64_t(pick(10)));
      set_today(dates::format(day));
      call("get_cards");
    } else {
      // A recurring purchase as the interface enters it: a year of occurrences.
      Json inputs = Json::array();
      const int every = int(1 + pick(3));
      const auto first = dates::add_days(day, int64_t(pick(20)));
      for (int k = 0; k < 12 / every; ++k) {
        auto when = dates::add_months(first, k * every);
        auto input = purchase(card, "Assinatura", 1000, dates::format(when));
        input["recurrence_months"] = every;
        input["target_invoice_month"] = dates::format_month(when);
        inputs.push_back(input);
      }
      call("create_card_transactions_batch", {{"inputs", inputs}});
    }
    check_invoices("step " + std::to_string(step) + " (" + std::to_string(op) + ") on " +
                   dates::format(day));
    if (HasFailure()) break;
  }
  // The walk did reach the cases that matter: invoices paid, and paid ones
  // owing again.
  EXPECT_GT(paid_.size(), 0u);
  EXPECT_GT(unpaid_again_, 0);
}

}  // namespace
