// Closing, reopening, dismissing and scheduling invoices, and re-dating them,
// through the real dispatcher.
#include <gtest/gtest.h>

#include "card_command_fixture.hpp"

using namespace morva;
using InvoiceLifecycle = morva::testing::CardCommandTest;
using Json = dispatch::Json;

namespace {

// Timestamps written by a command are the fixture's clock: 2025-03-10 12:00
// in São Paulo, a few milliseconds on.
bool is_now(const Json& v) {
  // Noon in São Paulo is 15:00 UTC, and the prefix takes the first ten seconds of that minute. The
  // type is tested first because converting a null to a string would throw.
  return v.is_string() && v.get<std::string>().rfind("2025-03-10T15:00:0", 0) == 0;
}
bool is_now(const std::string& v) {
  // For values read by SQL. A null column arrives as the text "NULL", which fails the prefix test
  // as it should.
  return v.rfind("2025-03-10T15:00:0", 0) == 0;
}

// Lies before the fixture's clock, so a stored time shows whether a command replaced it or left it
// alone.
constexpr const char* kEarlier = "2025-02-25T03:00:00+00:00";

TEST_F(InvoiceLifecycle, CloseAndReopenAllowOnlyTheirOneMove) {
  // The last two numbers are the closing day and the due day.
  add_card("c", "Visa", 25, 5);
  add_invoice("open", "c", "2025-03", "open", 12000, "2025-03-05");
  // Carries a payment time although it is merely closed, so that reopening can be seen to clear
  // both times.
  add_invoice("closed", "c", "2025-02", "closed", 8000, "2025-02-05", kEarlier, kEarlier);
  add_invoice("paid", "c", "2025-01", "paid", 0, "2025-01-05", kEarlier, kEarlier);
  exec(
      "UPDATE card_invoices SET amount_paid_cents = 700, advance_payment_cents = 300 "
      "WHERE id = 'open'");
  add_account("cc", "Visa", "credit_card");
  // The note ties this income to the invoice by its id; the paid amount in the reply is taken from
  // it.
  add_bank_row("credit", "cc", "income", 2500, "2025-03-01", "CARD_INVOICE_CREDIT:open");

  auto closed = ok("close_invoice", {{"invoiceId", "open"}});
  EXPECT_EQ(closed["id"], "open");
  EXPECT_EQ(closed["status"], "closed");
  EXPECT_TRUE(is_now(closed["closed_at"])) << closed;
  EXPECT_TRUE(closed["paid_at"].is_null());
  EXPECT_EQ(closed["total_cents"], 12000);
  // Comes from the 2500 credit row, not from the 700 and 300 stored on the invoice.
  EXPECT_EQ(closed["paid_cents"], 2500);
  EXPECT_EQ(closed["card_name"], "Visa");
  EXPECT_EQ(closed["card_color"], "#a3e635");
  // Loaded by id: both stored amounts are present.
  EXPECT_EQ(closed["amount_paid_cents"], 700);
  EXPECT_EQ(closed["advance_payment_cents"], 300);
  // Reads the table as well, since the reply alone would not prove that the change was stored.
  EXPECT_EQ(text("SELECT status FROM card_invoices WHERE id = 'open'"), "closed");
  // Closing neither settles nor schedules.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes LIKE 'CARD_INVOICE_PAYMENT:%'"),
            0);

  auto reopened = ok("reopen_invoice", {{"invoiceId", "closed"}});
  EXPECT_EQ(reopened["status"], "open");
  EXPECT_TRUE(reopened["closed_at"].is_null());
  EXPECT_TRUE(reopened["paid_at"].is_null());
  // Reopening leaves a time of its own while it clears the other two.
  EXPECT_TRUE(is_now(text("SELECT reopened_at FROM card_invoices WHERE id = 'closed'")));

  // These run after the moves above, so the invoice with id "open" is closed by now and its
  // refusal reads "closed → closed".
  const std::vector<std::tuple<std::string, std::string, std::string>> refused = {
      {"close_invoice", "paid", "Transição inválida: paid → closed"},
      {"close_invoice", "open", "Transição inválida: closed → closed"},
      {"reopen_invoice", "paid", "Transição inválida: paid → open"},
      {"close_invoice", "missing", "Fatura não encontrada"},
      {"reopen_invoice", "missing", "Fatura não encontrada"},
  };
  // Taken after the two accepted moves, so it guards against changes by the refused ones alone.
  const auto before = dump("card_invoices");
  for (const auto& [command, id, message] : refused)
    EXPECT_EQ(error(command, {{"invoiceId", id}}), message) << command << " " << id;
  // The invoice "closed" is open again now: reopening it twice is refused too.
  EXPECT_EQ(error("reopen_invoice", {{"invoiceId", "closed"}}), "Transição inválida: open → open");
  EXPECT_EQ(dump("card_invoices"), before);
}

TEST_F(InvoiceLifecycle, AReopenedInvoicePastItsClosingDayClosesAgainAtTheNextHousekeeping) {
  add_card("c", "Visa", 25, 5);
  add_invoice("feb", "c", "2025-02", "closed", 8000, "2025-02-05", kEarlier);
  add_purchase("p", "c", "feb", 8000, "2025-02-10", "reconciled");
  ok("reopen_invoice", {{"invoiceId", "feb"}});
  // The text helper gives a null column as "NULL". Checking it here proves that the closing time
  // seen later is a new one.
  EXPECT_EQ(text("SELECT closed_at FROM card_invoices WHERE id = 'feb'"), "NULL");

  // Listing a card's invoices is enough to trigger the housekeeping. On the fixture's 10 March,
  // the closing day of the February invoice has passed.
  auto listed = ok("get_card_invoices", {{"cardId", "c"}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["status"], "closed");
  // The invoice gets the current time, not the earlier closing time it had before it was reopened.
  EXPECT_TRUE(is_now(listed[0]["closed_at"])) << listed[0];
}

TEST_F(InvoiceLifecycle, DismissPaysOnlyAnInvoiceWithNothingToPay) {
  add_account("bank", "Banco");
  add_card("c", "Visa", 25, 5, "bank");
  add_invoice("zero", "c", "2025-03", "open", 0, "2025-03-05");
  add_invoice("negative", "c", "2025-02", "closed", -1500, "2025-02-05", kEarlier);
  // One cent is the smallest total that still has to go through payment.
  add_invoice("one", "c", "2025-01", "closed", 1, "2025-01-05", kEarlier);
  add_invoice("paid", "c", "2024-12", "paid", 0, "2024-12-05", kEarlier, kEarlier);
  // This row and the next carry the same note and differ in status, which decides which of them is
  // removed.
  add_bank_row("sched", "bank", "expense", 4000, "2025-03-05", "CARD_INVOICE_PAYMENT:zero",
               "pending");
  add_bank_row("made", "bank", "expense", 1000, "2025-03-01", "CARD_INVOICE_PAYMENT:zero",
               "confirmed");

  EXPECT_TRUE(ok("dismiss_invoice", {{"invoiceId", "zero"}}).is_null());
  EXPECT_EQ(text("SELECT status FROM card_invoices WHERE id = 'zero'"), "paid");
  auto closed_at = text("SELECT closed_at FROM card_invoices WHERE id = 'zero'");
  EXPECT_TRUE(is_now(closed_at)) << closed_at;
  // Closing and payment get the identical text, down to the fraction of a second.
  EXPECT_EQ(text("SELECT paid_at FROM card_invoices WHERE id = 'zero'"), closed_at);
  // The scheduled payment goes; a payment already made stays.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = 'sched'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = 'made'"), 1);

  // Credits above the purchases: nothing to pay either. Both times replaced.
  ok("dismiss_invoice", {{"invoiceId", "negative"}});
  EXPECT_EQ(text("SELECT status FROM card_invoices WHERE id = 'negative'"), "paid");
  EXPECT_TRUE(is_now(text("SELECT closed_at FROM card_invoices WHERE id = 'negative'")));

  const auto before = dump("card_invoices");
  // The three refusals have three causes: an amount still due, an invoice already paid, and an id
  // that does not exist. An unknown id gives another text here than it does when closing or
  // reopening.
  EXPECT_EQ(error("dismiss_invoice", {{"invoiceId", "one"}}),
            "Use o fluxo de pagamento para faturas com valor.");
  EXPECT_EQ(error("dismiss_invoice", {{"invoiceId", "paid"}}), "Esta fatura já está paga.");
  EXPECT_EQ(error("dismiss_invoice", {{"invoiceId", "missing"}}), "Query returned no rows");
  EXPECT_EQ(dump("card_invoices"), before);
}

TEST_F(InvoiceLifecycle, DismissKeepsTheInvoicePaidWhenItsPaymentRowsCannotBeRemoved) {
  add_account("bank", "Banco");
  add_card("c", "Visa", 25, 5, "bank");
  add_invoice("zero", "c", "2025-03", "open", 0, "2025-03-05");
  add_bank_row("sched", "bank", "expense", 4000, "2025-03-05", "CARD_INVOICE_PAYMENT:zero",
               "pending");
  // Makes each delete on transactions fail with a known text, so the command breaks off at the
  // step that removes the scheduled payment.
  exec(
      "CREATE TRIGGER keep BEFORE DELETE ON transactions BEGIN SELECT RAISE(ABORT, 'travado'); "
      "END");
  EXPECT_EQ(error("dismiss_invoice", {{"invoiceId", "zero"}}), "travado");
  // The status is stored before the payment rows are removed, and the failed delete does not undo
  // it. Wrapping both steps in one transaction would change this result.
  EXPECT_EQ(text("SELECT status FROM card_invoices WHERE id = 'zero'"), "paid");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = 'sched'"), 1);
}

TEST_F(InvoiceLifecycle, CloseAndScheduleSchedulesTheWholeTotalOnTheChosenDate) {
  add_account("bank", "Banco");
  add_account("other", "Outro");
  add_account("cc", "Visa", "credit_card");
  add_card("c", "Visa", 25, 5, "bank");
  add_invoice("inv", "c", "2025-03", "open", 45000, "2025-03-05");
  // A credit of 10000 that must not lower the scheduled amount: the row below has 45000, not
  // 35000.
  add_bank_row("credit", "cc", "income", 10000, "2025-03-01", "CARD_INVOICE_CREDIT:inv");

  // Returns the raw reply, so that the tests can look at both success and body.
  auto schedule = [&](const std::string& id, const std::string& date) {
    return call("close_and_schedule_invoice", {{"invoiceId", id}, {"paymentDate", date}});
  };
  auto r = schedule("inv", "2025-04-02");
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, "null");
  EXPECT_EQ(text("SELECT status FROM card_invoices WHERE id = 'inv'"), "closed");
  // Kept to show further down that scheduling again does not touch the closing time.
  const auto closed_at = text("SELECT closed_at FROM card_invoices WHERE id = 'inv'");
  EXPECT_TRUE(is_now(closed_at)) << closed_at;
  // The whole total, credits not taken off, on the user's date.
  const std::string row =
      "SELECT account_id || '|' || type || '|' || amount_cents || '|' || description || '|' || "
      "category || '|' || date || '|' || status FROM transactions "
      "WHERE notes = 'CARD_INVOICE_PAYMENT:inv'";
  EXPECT_EQ(text(row),
            "bank|expense|45000|Fatura em aberto Visa|Cartao de Credito|2025-04-02|pending");
  // Kept to tell a row that was moved from one that was deleted and written anew.
  const auto id = text("SELECT id FROM transactions WHERE notes = 'CARD_INVOICE_PAYMENT:inv'");

  // Again, on another date after the card's account changed: the same row
  // moves, the closing time stays.
  exec("UPDATE cards SET linked_account_id = 'other', name = 'Visa Gold' WHERE id = 'c'");
  // The new total must reach the payment row too, together with the new account, card name and
  // date.
  exec("UPDATE card_invoices SET total_cents = 46000 WHERE id = 'inv'");
  ASSERT_TRUE(schedule("inv", "2025-04-07").ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes = 'CARD_INVOICE_PAYMENT:inv'"), 1);
  EXPECT_EQ(text("SELECT id FROM transactions WHERE notes = 'CARD_INVOICE_PAYMENT:inv'"), id);
  EXPECT_EQ(text(row),
            "other|expense|46000|Fatura em aberto Visa Gold|Cartao de Credito|2025-04-07|pending");
  EXPECT_EQ(text("SELECT closed_at FROM card_invoices WHERE id = 'inv'"), closed_at);

  // A payment already made is left as it is.
  exec("UPDATE transactions SET status = 'confirmed' WHERE id = '" + id + "'");
  const auto before = dump("transactions");
  // The call still succeeds when the payment is already confirmed; it just changes nothing in
  // transactions.
  ASSERT_TRUE(schedule("inv", "2025-05-01").ok);
  EXPECT_EQ(dump("transactions"), before);
}

TEST_F(InvoiceLifecycle, CloseAndScheduleWithNothingToPayNoAccountOrAPaidInvoice) {
  add_account("bank", "Banco");
  add_card("c", "Visa", 25, 5, "bank");
  add_card("nolink", "Elo", 25, 5);
  // An empty link counts as none.
  exec(
      "PRAGMA foreign_keys = OFF; "
      "INSERT INTO cards (id, name, created_at, linked_account_id) "
      "VALUES ('blank', 'Sem conta', '2025-01-01T00:00:00+00:00', ''); "
      "PRAGMA foreign_keys = ON;");
  // Already closed with nothing due, so the call should neither schedule a payment nor give it a
  // new closing time.
  add_invoice("zero", "c", "2025-02", "closed", 0, "2025-02-05", kEarlier);
  add_invoice("nolink", "nolink", "2025-03", "open", 5000, "2025-03-05");
  add_invoice("blank", "blank", "2025-03", "open", 5000, "2025-03-10");
  // Has a total of 7000, so its refusal comes from the paid status and not from an empty amount.
  add_invoice("paid", "c", "2025-01", "paid", 7000, "2025-01-05", kEarlier, kEarlier);

  auto schedule = [&](const std::string& id) {
    return call("close_and_schedule_invoice", {{"invoiceId", id}, {"paymentDate", "2025-04-02"}});
  };
  auto r = schedule("zero");
  EXPECT_TRUE(r.ok && r.body == "null") << r.body;
  // An invoice that is closed already keeps its first closing time.
  EXPECT_EQ(text("SELECT closed_at FROM card_invoices WHERE id = 'zero'"), kEarlier);

  // Without a bank account the invoice is closed all the same.
  for (const std::string id : {"nolink", "blank"}) {
    r = schedule(id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Cartão sem conta bancária vinculada para agendamento.");
    // The missing account is reported after the closing is stored, so the caller sees an error
    // although the status has changed.
    EXPECT_EQ(text("SELECT status FROM card_invoices WHERE id = '" + id + "'"), "closed") << id;
  }

  const auto before = dump("card_invoices");
  EXPECT_EQ(schedule("paid").body, "Esta fatura já está paga.");
  EXPECT_EQ(schedule("missing").body, "Query returned no rows");
  EXPECT_EQ(dump("card_invoices"), before);
  // Covers all the calls above: a zero total, a missing account, a paid invoice and an unknown id
  // each leave no bank row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
  // Without a payment date the arguments are refused, and the text names the missing key.
  EXPECT_NE(error("close_and_schedule_invoice", {{"invoiceId", "zero"}}).find("paymentDate"),
            std::string::npos);
}

TEST_F(InvoiceLifecycle, CloseAndScheduleLeavesTheInvoiceClosedWhenSchedulingFails) {
  add_account("bank", "Banco");
  add_card("c", "Visa", 25, 5, "bank");
  add_invoice("inv", "c", "2025-03", "open", 5000, "2025-03-05");
  // Lets the closing through and fails the insert of the payment row that follows it.
  exec(
      "CREATE TRIGGER keep BEFORE INSERT ON transactions BEGIN SELECT RAISE(ABORT, 'travado'); "
      "END");
  EXPECT_EQ(
      error("close_and_schedule_invoice", {{"invoiceId", "inv"}, {"paymentDate", "2025-03-05"}}),
      "travado");
  // As with dismissing, the status change is stored separately and survives the failure of the
  // second step.
  EXPECT_EQ(text("SELECT status FROM card_invoices WHERE id = 'inv'"), "closed");
}

TEST_F(InvoiceLifecycle, FixDueDatesWritesOnlyTheDatesThatChange) {
  add_card("c", "Visa", 25, 10);
  add_card("d", "Elo", 25, 5);
  add_invoice("feb", "c", "2025-02", "paid", 0, "2025-02-10", kEarlier, kEarlier);
  add_invoice("mar", "c", "2025-03", "open", 0, "2025-03-10");
  add_invoice("d-mar", "d", "2025-03", "closed", 0, "2025-03-05", kEarlier);
  // Changes the day directly in the table, which leaves the stored due dates of this card out of
  // step with it.
  exec("UPDATE cards SET due_day = 31 WHERE id = 'c'");
  // The trigger logs the id of each updated row, so even a write that leaves the same values
  // behind can be noticed.
  exec(
      "CREATE TABLE rewritten (id TEXT); CREATE TRIGGER seen AFTER UPDATE ON card_invoices "
      "BEGIN INSERT INTO rewritten VALUES (NEW.id); END");
  // group_concat gives null when there are no rows; COALESCE turns that into an empty text that
  // can be compared.
  auto rewritten = [&] {
    return text("SELECT COALESCE(group_concat(id, ','), '') FROM rewritten");
  };

  // Unchanged dates are counted too, but only the changed ones are written.
  EXPECT_EQ(ok("fix_invoice_due_dates"), 3);
  // Day 31 is cut to the last day of the month, 28 in February 2025, while March keeps 31. The
  // paid invoice is re-dated like the open one.
  EXPECT_EQ(text("SELECT due_date FROM card_invoices WHERE id = 'feb'"), "2025-02-28");
  EXPECT_EQ(text("SELECT due_date FROM card_invoices WHERE id = 'mar'"), "2025-03-31");
  EXPECT_EQ(text("SELECT due_date FROM card_invoices WHERE id = 'd-mar'"), "2025-03-05");
  // The invoice of the second card is missing from the log because its date already matched due
  // day 5.
  EXPECT_EQ(rewritten(), "feb,mar");
  const auto after = dump("card_invoices");
  // Empties the log so that it shows the second run alone.
  exec("DELETE FROM rewritten");
  // The count is still 3 although this run writes nothing: it tells how many invoices were looked
  // at, not how many changed.
  EXPECT_EQ(ok("fix_invoice_due_dates"), 3);
  EXPECT_EQ(dump("card_invoices"), after);
  EXPECT_EQ(rewritten(), "");

  // A card whose due day cannot be read is skipped and not counted.
  add_card("e", "Amex", 25, 5);
  add_invoice("e-mar", "e", "2025-03", "open", 0, "2025-03-05");
  // This is 2 to the power of 32, one more than 32 bits can hold. Cutting it down to 32 bits would
  // give 0 instead of a failed read.
  exec("UPDATE cards SET due_day = 4294967296 WHERE id = 'e'");
  // There are four invoices now, and the count stays at 3. The unreadable card does not stop the
  // others from being handled.
  EXPECT_EQ(ok("fix_invoice_due_dates"), 3);
  EXPECT_EQ(text("SELECT due_date FROM card_invoices WHERE id = 'e-mar'"), "2025-03-05");
}

}  // namespace
