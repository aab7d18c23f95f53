// The status batch through the real dispatcher: confirming settles invoice
// and loan installment payments, setting them back undoes it, pairs move
// together, and the whole call is one unit of work.
#include <gtest/gtest.h>

#include "commands/invoice_rules/invoice_settlement.hpp"
#include "invoice_payment_fixture.hpp"

namespace morva::testing {
namespace {

using Json = dispatch::Json;

// Changes the status of payment rows and checks that the records they pay follow in both
// directions. The inherited invoice setup is extended with a loan and two pending expenses;
// batch() sends ids and a status, and the tests then read invoices, installments, loans and
// balances. Payment rows are tied to what they pay by a text in their notes, such as
// CARD_INVOICE_PAYMENT:inv. Later tests create payments through other commands first, to show that
// the same batch handles those rows too.
class StatusBatchTest : public InvoicePaymentTest {
 protected:
  void SetUp() override {
    InvoicePaymentTest::SetUp();
    if (HasFatalFailure()) return;
    // Installment i1 is already paid, so i2 is the last one open and paying it is enough to settle
    // the whole loan. The loan is inserted before the installments that refer to it.
    exec(R"(INSERT INTO loans (id, operation_type, creditor, description, linked_account_id,
                               first_due_date, status, created_at, updated_at)
            VALUES ('loan', 'loan', 'Banco', 'Carro', 'bank', '2025-03-01', 'active', 't', 't');
            INSERT INTO loan_installments (id, loan_id, installment_no, due_date, amount_cents,
                                           status, paid_at, transaction_id, created_at)
            VALUES ('i1', 'loan', 1, '2025-02-01', 5000, 'paid', '2025-02-01', NULL, 't'),
                   ('i2', 'loan', 2, '2025-03-01', 5000, 'pending', NULL, NULL, 't');)");
    // The note names i2, and that is what links this expense to the installment; its date later
    // becomes the installment's paid_at.
    add_bank_row("loanpay", "bank", "expense", 5000, "2025-03-01", "LOAN_INSTALLMENT_PAYMENT:i2",
                 "pending");
    // Has no note, so confirming it touches no invoice or loan, just the balance.
    add_bank_row("plain", "bank", "expense", 700, "2025-03-02", std::nullopt, "pending");
  }

  Json batch(std::vector<std::string> ids, const std::string& status) {
    return ok("update_transactions_status_batch", {{"ids", ids}, {"status", status}});
  }
};

TEST_F(StatusBatchTest, ConfirmingSettlesInvoiceAndInstallmentAndSettingBackUndoesIt) {
  // The result counts ids that were found, repeats included: sched, loanpay and plain twice make
  // 4, and the unknown ghost adds nothing.
  EXPECT_EQ(batch({"sched", "loanpay", "plain", "ghost", "plain"}, "confirmed"), 4);
  EXPECT_EQ(invoice_status(), "paid");
  EXPECT_NE(text("SELECT paid_at FROM card_invoices WHERE id = 'inv'"), "NULL");
  EXPECT_EQ(count("SELECT COUNT(*) FROM card_transactions WHERE status = 'reconciled'"), 2);
  // The credit lands in the card's recorded account.
  EXPECT_EQ(text("SELECT account_id || ' ' || type || ' ' || amount_cents || ' ' || date || ' ' || "
                 "category || ' ' || description FROM transactions "
                 "WHERE notes = 'CARD_INVOICE_CREDIT:inv'"),
            "cardacc income 100000 2025-03-15 Cartao de Credito Credito pagamento fatura Visa");
  // The installment takes its payment date from the row's own date, not from the day of the call,
  // and remembers the row's id.
  EXPECT_EQ(text("SELECT status || ' ' || paid_at || ' ' || transaction_id FROM loan_installments "
                 "WHERE id = 'i2'"),
            "paid 2025-03-01 loanpay");
  EXPECT_EQ(text("SELECT status FROM loans WHERE id = 'loan'"), "paid");
  // 5000 for the loan and 700 for plain make -5700. The 100000 invoice payment is dated
  // 2025-03-15, so it settles the invoice without counting in the balance yet.
  EXPECT_EQ(balance("bank"), -5700);  // the invoice payment is dated after today

  // Confirmed again: still one credit row.
  batch({"sched"}, "confirmed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes = 'CARD_INVOICE_CREDIT:inv'"), 1);

  EXPECT_EQ(batch({"sched", "loanpay"}, "pending"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes = 'CARD_INVOICE_CREDIT:inv'"), 0);
  // The invoice goes back to closed, not open, since it is still owed.
  EXPECT_EQ(invoice_status(), "closed");
  EXPECT_EQ(text("SELECT paid_at FROM card_invoices WHERE id = 'inv'"), "NULL");
  EXPECT_EQ(text("SELECT status || ' ' || ifnull(paid_at, '-') FROM loan_installments "
                 "WHERE id = 'i2'"),
            "pending -");
  // One unpaid installment is enough to make the loan active again, although i1 stays paid.
  EXPECT_EQ(text("SELECT status FROM loans WHERE id = 'loan'"), "active");
  // The scheduled payment itself is still there, pending.
  EXPECT_EQ(text("SELECT status FROM transactions WHERE id = 'sched'"), "pending");
}

TEST_F(StatusBatchTest, StatusTextsAndEmptyLists) {
  // An empty list answers 0 even with an unknown status, so the status text is judged only when
  // there are ids.
  EXPECT_EQ(batch({}, "whatever"), 0);
  auto before = snapshot();
  EXPECT_EQ(error("update_transactions_status_batch", {{"ids", {"plain"}}, {"status", "done"}}),
            "Status inválido");
  EXPECT_EQ(snapshot(), before);
  // The existing rows plain and loanpay are counted and ghost is not. Here scheduled is accepted
  // as a status beside pending and confirmed.
  EXPECT_EQ(batch({"plain", "loanpay", "ghost"}, "scheduled"), 2);
  EXPECT_EQ(text("SELECT status FROM transactions WHERE id = 'plain'"), "scheduled");
}

TEST_F(StatusBatchTest, PaymentsOfTheOtherFlowsFollowTheirPayingRow) {
  // A direct payment set back: its credit stops counting, the invoice is owed
  // again, and paying it again is possible.
  ok("pay_invoice",
     {{"input", {{"invoice_id", "inv"}, {"account_id", "bank"}, {"amount_cents", 100000}}}});
  // Looked up by account and note after the payment is made; the later steps need this id to move
  // the same row back and forth.
  const std::string paying = text(
      "SELECT id FROM transactions WHERE account_id = 'bank' AND notes = "
      "'CARD_INVOICE_PAYMENT:inv'");
  batch({paying}, "pending");
  EXPECT_EQ(invoice_status(), "closed");
  EXPECT_EQ(credits(), 0);
  // The paid amount has to return to zero along with the status, or the invoice would look owed
  // and paid at once.
  EXPECT_EQ(count("SELECT amount_paid_cents FROM card_invoices WHERE id = 'inv'"), 0);
  // Setting back keeps the paying row, which is why the same id can be confirmed again below.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE id = '" + paying + "'"), 1);
  batch({paying}, "confirmed");
  EXPECT_EQ(invoice_status(), "paid");
  EXPECT_EQ(credits(), 100000);
  EXPECT_EQ(count("SELECT amount_paid_cents FROM card_invoices WHERE id = 'inv'"), 100000);
  // Confirming again must leave one credit row, not add one for each round.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes = 'CARD_INVOICE_CREDIT:inv'"), 1);
}

TEST_F(StatusBatchTest, APairMovesTogetherAndTheScheduledSyncLeavesItAlone) {
  auto out = ok("create_invoice_payment", {{"invoiceId", "inv"},
                                           {"accountId", "bank"},
                                           {"amountCents", 100000},
                                           {"date", "2025-03-10"}});
  const std::string sending = out["tx_out_id"];
  // Only the sending id is passed and the answer is 1, yet the next check finds both rows pending:
  // the partner follows without being counted.
  EXPECT_EQ(batch({sending}, "pending"), 1);
  EXPECT_EQ(text("SELECT group_concat(status, ' ') FROM transactions WHERE transfer_link_id = '" +
                 std::string(out["transfer_group"]) + "'"),
            "pending pending");
  EXPECT_EQ(invoice_status(), "closed");
  // The receiving row is pending too, so the card account has nothing from it.
  EXPECT_EQ(balance("cardacc"), 0);

  // Re-scheduling the payment puts a new expense beside the pair, never
  // removing a leg of it.
  auto synced = cards::sync_scheduled_invoice_payment(conn, "inv");
  // The sync is called directly, not through the dispatcher, so its result must be checked here
  // before the counts below mean anything.
  ASSERT_TRUE(synced) << synced.error().text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transfer_link_id = '" +
                  std::string(out["transfer_group"]) + "'"),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes = 'CARD_INVOICE_PAYMENT:inv' "
                  "AND type = 'expense' AND status = 'pending'"),
            1);

  // Confirmed again, the invoice is paid and its scheduled payment goes.
  batch({sending}, "confirmed");
  EXPECT_EQ(invoice_status(), "paid");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE notes = 'CARD_INVOICE_PAYMENT:inv' "
                  "AND status <> 'confirmed'"),
            0);
  // The pair is dated 2025-03-10, which is today, so both sides count at once. The bank shows
  // exactly -100000 because the loan and plain expenses are still pending.
  EXPECT_EQ(balance("cardacc"), 100000);
  EXPECT_EQ(balance("bank"), -100000);
}

}  // namespace
}  // namespace morva::testing
