// Invoice metrics through the real dispatcher, against figures worked out by
// hand. Today is 2025-03-10; the card closes on the 25th, is due on the 5th
// and has a limit of 5000.00.
#include <gtest/gtest.h>

#include <array>

#include "card_command_fixture.hpp"

using namespace morva;
using Json = dispatch::Json;

namespace {

constexpr const char* kEarlier = "2025-02-25T03:00:00+00:00";

class InvoiceMetrics : public morva::testing::CardCommandTest {
 protected:
  void SetUp() override {
    CardCommandTest::SetUp();
    add_account("cc", "Visa", "credit_card");
    add_card("c", "Visa", 25, 5);
    // January and May are paid and covered by credits; February is closed;
    // March and April are open (their closing days have not come).
    add_invoice("jan", "c", "2025-01", "paid", 20000, "2025-01-05", kEarlier, kEarlier);
    add_invoice("feb", "c", "2025-02", "closed", 35000, "2025-02-05", kEarlier);
    add_invoice("mar", "c", "2025-03", "open", 27000, "2025-03-05");
    add_invoice("apr", "c", "2025-04", "open", 17000, "2025-04-05");
    add_invoice("may", "c", "2025-05", "paid", 6000, "2025-05-05", kEarlier, kEarlier);
    add_bank_row("jan-credit", "cc", "income", 20000, "2025-01-20", "CARD_INVOICE_CREDIT:jan");
    add_bank_row("may-credit", "cc", "income", 6000, "2025-03-01", "CARD_INVOICE_CREDIT:may");

    add_purchase("j1", "c", "jan", 20000, "2025-01-10", "reconciled");
    add_purchase("f1", "c", "feb", 30000, "2025-02-10", "reconciled");
    installment("f2", "feb", 10000, "2025-02-15", "reconciled", 1, 3);
    add_purchase("f3", "c", "feb", -5000, "2025-02-20", "reconciled");
    add_purchase("m1", "c", "mar", 12000, "2025-03-05");  // due: the run reconciles it
    add_purchase("m2", "c", "mar", 8000, "2025-03-20");   // a single purchase still to come
    installment("m3", "mar", 10000, "2025-03-15", "pending", 2, 3);
    add_purchase("m4", "c", "mar", -3000, "2025-03-12");  // a credit still to come
    installment("a1", "apr", 10000, "2025-04-15", "pending", 3, 3);
    add_purchase("a2", "c", "apr", 7000, "2025-04-02");
    installment("y1", "may", 6000, "2025-05-01", "reconciled", 2, 2);
  }

  void installment(const std::string& id, const std::string& invoice, int64_t amount,
                   const std::string& date, const std::string& status, int current, int total) {
    add_purchase(id, "c", invoice, amount, date, status);
    exec("UPDATE card_transactions SET installment_current = " + std::to_string(current) +
         ", installment_total = " + std::to_string(total) + " WHERE id = '" + id + "'");
  }

  Json metrics(const std::string& month) {
    return ok("get_card_invoice_metrics", {{"cardId", "c"}, {"referenceMonth", month}});
  }

  // The expected record, fields in the reply's order.
  static Json expected(int64_t total, int64_t reconciled, int64_t pending, int64_t fixed,
                       int64_t future, const std::string& due_date, const std::string& status,
                       const std::string& month, int64_t previous_total,
                       const std::string& previous_status, int64_t used, int64_t committed,
                       int64_t available, int64_t gross, int64_t credits,
                       std::array<int64_t, 3> split) {
    return {{"invoice_total_cents", total},
            {"reconciled_cents", reconciled},
            {"pending_cents", pending},
            {"fixed_expenses_cents", fixed},
            {"future_installments_cents", future},
            {"closing_day", 25},
            {"due_day", 5},
            {"due_date", due_date},
            {"status", status},
            {"reference_month", month},
            {"previous_invoice_total_cents", previous_total},
            {"previous_invoice_status", previous_status},
            {"credit_limit_cents", 500000},
            {"used_cents", used},
            {"committed_future_cents", committed},
            {"available_cents", available},
            {"gross_expenses_cents", gross},
            {"credits_cents", credits},
            {"invoice_used_cents", split[0]},
            {"installments_used_cents", split[1]},
            {"other_invoices_used_cents", split[2]}};
  }
};

// The limit used is the card's, the same whatever month is looked at: over
// the unpaid invoices February, March and April, every row but a single
// purchase still to come. February: 30000 + 10000 - 5000 = 35000. March: m1
// (12000, reconciled by the run) + m3 10000 + m4 -3000 = 19000, m2 left out.
// April: a1 10000, a2 (dated after today) left out. Used 64000, split around
// the month asked: its own invoice, the installments of later invoices, and
// the rest.
TEST_F(InvoiceMetrics, PastCurrentAndFutureMonthsMatchTheFiguresWorkedByHand) {
  // March, the current month: pending are m2 8000 + m3 10000 + m4 -3000.
  // Later installments: a1 10000 (April, open) + y1 6000 (May, paid); only
  // April's is committed. February's 35000 is the rest.
  EXPECT_EQ(metrics("2025-03"),
            expected(27000, 12000, 15000, 10000, 16000, "2025-03-05", "open", "2025-03", 35000,
                     "closed", 64000, 10000, 436000, 30000, 3000, {19000, 10000, 35000}));
  EXPECT_EQ(text("SELECT status FROM card_transactions WHERE id = 'm1'"), "reconciled");

  // February, a past month. Later installments m3 + a1 + y1 = 26000, of
  // which m3 + a1 are unpaid; March's other 9000 is the rest.
  EXPECT_EQ(metrics("2025-02"),
            expected(35000, 35000, 0, 10000, 26000, "2025-02-05", "closed", "2025-02", 20000,
                     "paid", 64000, 20000, 436000, 40000, 5000, {35000, 20000, 9000}));

  // April, a future month: February and March are the rest.
  EXPECT_EQ(metrics("2025-04"),
            expected(17000, 0, 17000, 10000, 6000, "2025-04-05", "open", "2025-04", 27000, "open",
                     64000, 0, 436000, 17000, 0, {10000, 0, 54000}));

  // A month without invoice before them all: no previous invoice; every
  // installment is ahead.
  EXPECT_EQ(metrics("2024-12"), expected(0, 0, 0, 0, 36000, "", "open", "2024-12", 0, "none", 64000,
                                         30000, 436000, 0, 0, {0, 30000, 34000}));
  // One after them all: nothing ahead, May behind.
  EXPECT_EQ(metrics("2025-06"), expected(0, 0, 0, 0, 0, "", "open", "2025-06", 6000, "paid", 64000,
                                         0, 436000, 0, 0, {0, 0, 64000}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices"), 5);
}

// Payments give the limit back as they are made, by any flow, up to what
// each invoice uses: paying more on one invoice frees nothing on another.
TEST_F(InvoiceMetrics, PaymentsFreeTheLimitInvoiceByInvoice) {
  auto used = [&] { return metrics("2025-03")["used_cents"].get<int64_t>(); };
  add_bank_row("feb-part", "cc", "income", 10000, "2025-03-01", "CARD_INVOICE_CREDIT:feb");
  EXPECT_EQ(used(), 54000);
  // A direct payment counts by its paid amount when its credit is larger
  // than the credits (they overlap, never add up).
  exec("UPDATE card_invoices SET amount_paid_cents = 15000 WHERE id = 'feb'");
  EXPECT_EQ(used(), 49000);
  // April uses 10000: a credit of 50000 takes it to nothing, not below.
  add_bank_row("apr-over", "cc", "income", 50000, "2025-03-02", "CARD_INVOICE_CREDIT:apr");
  EXPECT_EQ(used(), 39000);
  // April's installment, paid ahead, holds nothing any more either.
  EXPECT_EQ(metrics("2025-03")["installments_used_cents"], 0);
  // A pending credit is not money paid yet.
  add_bank_row("mar-later", "cc", "income", 5000, "2025-03-03", "CARD_INVOICE_CREDIT:mar",
               "pending");
  EXPECT_EQ(used(), 39000);
  EXPECT_EQ(metrics("2025-04")["available_cents"], 500000 - 39000);
}

TEST_F(InvoiceMetrics, UseAboveTheLimitLeavesANegativeAvailableAmount) {
  exec("UPDATE cards SET credit_limit_cents = 20000 WHERE id = 'c'");
  auto m = metrics("2025-03");
  EXPECT_EQ(m["used_cents"], 64000);
  EXPECT_EQ(m["available_cents"], -44000);
}

TEST_F(InvoiceMetrics, AnUnknownCardIsAnError) {
  EXPECT_EQ(error("get_card_invoice_metrics", {{"cardId", "nope"}, {"referenceMonth", "2025-03"}}),
            "Query returned no rows");
}

}  // namespace
