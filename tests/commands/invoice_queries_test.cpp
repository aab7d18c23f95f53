// Invoice lists and get-or-create through the real dispatcher.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

using namespace morva;
using InvoiceQueries = morva::testing::CardCommandTest;
using Json = dispatch::Json;

namespace {

// Stands in for closed_at and paid_at on invoices that are already closed or paid. The c-feb check
// compares it back as text, so the list must return the stored stamp unchanged.
constexpr const char* kEarlier = "2025-02-25T03:00:00+00:00";

// Keeps the order of the reply, so comparing the result with a literal vector checks the sorting
// as well as the membership.
std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> out;
  for (const auto& inv : list) out.push_back(inv["id"]);
  return out;
}

TEST_F(InvoiceQueries, ListsComeNewestMonthFirstWithWhatCreditsPaid) {
  add_account("cc", "Visa", "credit_card");
  add_account("bank", "Banco");
  add_card("c", "Visa", 25, 5);
  add_card("d", "Elo", 25, 5);
  // Statuses the housekeeping run leaves as they are.
  add_invoice("c-feb", "c", "2025-02", "closed", 10000, "2025-02-05", kEarlier);
  add_invoice("c-mar", "c", "2025-03", "open", 0, "2025-03-05");
  add_invoice("c-dec", "c", "2024-12", "paid", 0, "2024-12-05", kEarlier, kEarlier);
  add_invoice("d-mar", "d", "2025-03", "open", 0, "2025-03-05");
  // Moves d-mar one day past the 2025-01-01 creation stamp, so the two March invoices have a
  // definite order when every card is listed: d-mar, the newer, before c-mar.
  exec("UPDATE card_invoices SET created_at = '2025-01-02T00:00:00+00:00' WHERE id = 'd-mar'");
  // Stored values that are not zero make the null checks below mean something: the lists answer
  // null for both fields whatever the columns hold, and paid_cents must come from the credit rows
  // instead.
  exec("UPDATE card_invoices SET amount_paid_cents = 99, advance_payment_cents = 98");

  // What counts as paid on c-feb: confirmed credits tagged with exactly its
  // id, in any account; not pending or scheduled ones, nor notes with
  // anything around the tag.
  add_bank_row("k1", "cc", "income", 3000, "2025-02-10", "CARD_INVOICE_CREDIT:c-feb");
  // Sits in a checking account and still counts: 3000 from k1 plus 1000 from here give the 4000
  // expected for c-feb. Counting any of k3 to k7 would change that sum.
  add_bank_row("k2", "bank", "income", 1000, "2025-02-11", "CARD_INVOICE_CREDIT:c-feb");
  add_bank_row("k3", "cc", "income", 500, "2025-02-12", "CARD_INVOICE_CREDIT:c-feb", "pending");
  add_bank_row("k4", "cc", "income", 400, "2025-02-12", "CARD_INVOICE_CREDIT:c-feb", "scheduled");
  add_bank_row("k5", "cc", "income", 300, "2025-02-12", "CARD_INVOICE_CREDIT:c-feb ");
  add_bank_row("k6", "cc", "income", 200, "2025-02-12", " CARD_INVOICE_CREDIT:c-feb");
  add_bank_row("k7", "cc", "income", 100, "2025-02-12", "CARD_INVOICE_PAYMENT:c-feb");

  auto list = ok("get_card_invoices", {{"cardId", "c"}});
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"c-mar", "c-feb", "c-dec"}));
  ASSERT_EQ(list.size(), 3u);
  const auto& feb = list[1];
  // Compared as dumped text, so a missing or extra field fails here just as a wrong value does.
  EXPECT_EQ(feb.dump(), Json({{"id", "c-feb"},
                              {"card_id", "c"},
                              {"reference_month", "2025-02"},
                              {"status", "closed"},
                              {"total_cents", 10000},
                              {"paid_cents", 4000},
                              {"due_date", "2025-02-05"},
                              {"closed_at", kEarlier},
                              {"paid_at", nullptr},
                              {"created_at", "2025-01-01T00:00:00+00:00"},
                              {"card_name", "Visa"},
                              {"card_color", "#a3e635"},
                              {"amount_paid_cents", nullptr},
                              {"advance_payment_cents", nullptr}})
                            .dump());
  // The reply keeps the record's field order.
  auto raw = call("get_card_invoices", {{"cardId", "c"}}).body;
  EXPECT_LT(raw.find("\"reference_month\""), raw.find("\"status\""));
  // This is the pair that tells record order from alphabetical order: sorted by name,
  // amount_paid_cents would come before card_color.
  EXPECT_LT(raw.find("\"card_color\""), raw.find("\"amount_paid_cents\""));

  // Every card: month first, then the newest created.
  auto all = ok("get_all_card_invoices");
  EXPECT_EQ(ids_of(all), (std::vector<std::string>{"d-mar", "c-mar", "c-feb", "c-dec"}));
  EXPECT_TRUE(all[0]["amount_paid_cents"].is_null());
  // The same credits counted, read for every invoice at once.
  for (const auto& inv : all) EXPECT_EQ(inv["paid_cents"], inv["id"] == "c-feb" ? 4000 : 0);

  // An unknown card is answered like a card without invoices, with an empty array and no error.
  EXPECT_EQ(ok("get_card_invoices", {{"cardId", "nope"}}), Json::array());
  add_card("empty", "Vazio", 25, 5);
  EXPECT_EQ(ok("get_card_invoices", {{"cardId", "empty"}}), Json::array());

  // Two invoices of one month are both listed.
  add_invoice("c-mar-2", "c", "2025-03", "open", 0, "2025-03-05");
  auto twice = ids_of(ok("get_card_invoices", {{"cardId", "c"}}));
  // Which of the two March invoices comes first is left open; only the count, the presence of the
  // new one and the oldest month's last place are fixed.
  EXPECT_EQ(twice.size(), 4u);
  EXPECT_EQ(std::count(twice.begin(), twice.end(), "c-mar-2"), 1);
  EXPECT_EQ(twice.back(), "c-dec");
}

TEST_F(InvoiceQueries, ListsRunTheHousekeepingFirst) {
  add_card("c", "Visa", 5, 15);
  add_invoice("mar", "c", "2025-03", "open", 0, "2025-03-15");
  // Closing day 5 has passed: the list shows the invoice closed and, with
  // nothing to pay, settled.
  auto list = ok("get_all_card_invoices");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], "paid");
  // Settling through housekeeping must also stamp paid_at, not just change the status.
  EXPECT_FALSE(list[0]["paid_at"].is_null());
}

TEST_F(InvoiceQueries, GetOrCreateMakesOneInvoicePerCardAndMonth) {
  add_card("c", "Visa", 25, 31);
  auto made = ok("get_or_create_invoice", {{"cardId", "c"}, {"referenceMonth", "2025-04"}});
  ASSERT_TRUE(made.is_object());
  EXPECT_EQ(made["card_id"], "c");
  EXPECT_EQ(made["reference_month"], "2025-04");
  EXPECT_EQ(made["status"], "open");
  EXPECT_EQ(made["total_cents"], 0);
  EXPECT_EQ(made["paid_cents"], 0);
  // The card is due on day 31 and April has 30 days, so the due date falls back to the last day of
  // the month.
  EXPECT_EQ(made["due_date"], "2025-04-30");
  EXPECT_TRUE(made["closed_at"].is_null());
  EXPECT_TRUE(made["paid_at"].is_null());
  EXPECT_EQ(made["card_name"], "Visa");
  EXPECT_EQ(made["card_color"], "#a3e635");
  EXPECT_EQ(made["amount_paid_cents"], 0);
  EXPECT_EQ(made["advance_payment_cents"], 0);
  EXPECT_EQ(text("SELECT created_at FROM card_invoices"), made["created_at"]);

  auto again = ok("get_or_create_invoice", {{"cardId", "c"}, {"referenceMonth", "2025-04"}});
  EXPECT_EQ(again["id"], made["id"]);
  // A found invoice is read like a list row, with null in these two fields, whereas the reply that
  // created it carried 0. The two answers therefore differ although the id is the same.
  EXPECT_TRUE(again["amount_paid_cents"].is_null());
  EXPECT_TRUE(again["advance_payment_cents"].is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_invoices"), 1);

  // Only a real month makes an invoice: any other text would be stored as its
  // month with a due date that no calendar has.
  const auto before = dump("card_invoices");
  // One month out of range, one without its leading zero and one that is not digits. Each must be
  // refused before anything is written, which the dump comparison confirms.
  for (const std::string month : {"2025-13", "2025-3", "abcd-xy"})
    EXPECT_EQ(error("get_or_create_invoice", {{"cardId", "c"}, {"referenceMonth", month}}),
              "Mês da fatura inválido")
        << month;
  EXPECT_EQ(dump("card_invoices"), before);

  EXPECT_EQ(error("get_or_create_invoice", {{"cardId", "nope"}, {"referenceMonth", "2025-04"}}),
            "Query returned no rows");
  EXPECT_EQ(dump("card_invoices"), before);
}

TEST_F(InvoiceQueries, GetOrCreateOnAPaidInvoiceTidiesItsPaymentRowsButAnswersRegardless) {
  add_account("bank", "Banco");
  add_card("c", "Visa", 25, 5, "bank");
  add_invoice("paid", "c", "2025-04", "paid", 0, "2025-04-05", kEarlier, kEarlier);
  add_bank_row("stale", "bank", "expense", 3000, "2025-04-05", "CARD_INVOICE_PAYMENT:paid",
               "pending");
  add_bank_row("made", "bank", "expense", 3000, "2025-04-01", "CARD_INVOICE_PAYMENT:paid");
  // Makes every delete on transactions fail, so the tidying of the pending payment cannot succeed
  // during the next call.
  exec(
      "CREATE TRIGGER keep BEFORE DELETE ON transactions BEGIN SELECT RAISE(ABORT, 'travado'); "
      "END");

  auto inv = ok("get_or_create_invoice", {{"cardId", "c"}, {"referenceMonth", "2025-04"}});
  EXPECT_EQ(inv["id"], "paid");
  // Both rows are still there: the tidying was aborted, yet the command answered with the invoice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);

  exec("DROP TRIGGER keep");
  ok("get_or_create_invoice", {{"cardId", "c"}, {"referenceMonth", "2025-04"}});
  // With the trigger gone the same call removes the pending payment row and keeps the confirmed
  // one, which is money that really moved.
  EXPECT_EQ(text("SELECT group_concat(id) FROM transactions"), "made");
}

}  // namespace
