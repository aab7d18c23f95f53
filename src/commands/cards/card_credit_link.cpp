/*
 * Pairs a credit on a card with the bank expense that paid it, so that the money counts once. The
 * credit is looked up first; then either a chosen expense is checked and its notes are settled, or
 * a new debit is inserted for the credit's amount. Tags in the notes carry the pairing, and
 * debit_notes reads them to decide whether a row is free, can be taken over or is refused.
 * Reconciling the credit, the invoice totals and the ledger recompute follow before the single
 * commit.
 */
#include "commands/cards/card_credit_link.hpp"

#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoice_rules/invoice_settlement.hpp"
#include "commands/invoices/invoice_payments.hpp"
#include "commands/invoices/payment_candidates.hpp"
#include "commands/invoices/payment_transfers.hpp"
#include "commands/transactions/installment_link.hpp"
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/queries.hpp"
#include "commands/transactions/rules.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "support/money.hpp"

namespace morva::cards {
namespace {

constexpr const char* kDebitCategory = "Pagamento Cartão";

// What the checks need of the chosen row: linked is set when it has a non-empty transfer link, and
// confirmed also when its status is null.
struct BankRow {
  std::string account_id;
  std::string type;
  std::string notes;
  bool linked;
  bool confirmed;
};

// What the chosen bank row's notes become, or why it cannot be this credit's
// debit. `taken_from` names the invoice whose scheduled payment it was.
Result<std::string> debit_notes(db::Connection& c, const std::string& id, const BankRow& row,
                                const std::string& tag, std::optional<std::string>& taken_from) {
  // A row already carrying this credit's tag passes, so linking the same pair again changes
  // nothing in its notes.
  if (row.notes.empty() || row.notes == tag) return tag;
  if (row.notes.starts_with(kInvoicePaymentTag)) {
    const std::string invoice_id = row.notes.substr(kInvoicePaymentTag.size());
    // A direct payment's row, or one confirmed as the invoice's payment, is
    // already money paid on the invoice: the credit would be a second count.
    auto direct = MORVA_TRY(c.query_opt(
        "SELECT 1 FROM invoice_payments WHERE transaction_id = ?1 LIMIT 1",
        [](const db::Row&) { return true; }, id));
    if (direct) return fail(kBankRowCountsAsPayment);
    if (row.confirmed && MORVA_TRY(unclaimed_credit_row(c, invoice_id)))
      return fail(kBankRowCountsAsPayment);
    // Only set aside as the invoice's scheduled payment: it becomes the credit's.
    taken_from = invoice_id;
    return tag;
  }
  // This credit's own tag has returned above, so a debit tag found here belongs to another credit.
  if (row.notes.starts_with(kInvoiceCreditTag) || row.notes.starts_with(kCardCreditDebitTag) ||
      row.notes.starts_with(transactions::kInstallmentTag))
    return fail(kBankRowTaken);
  // The user's own notes stay: with them, nothing takes the row as a payment.
  return row.notes;
}

}  // namespace

Result<transactions::Transaction> link_card_credit_payment(
    db::Connection& c, std::string card_transaction_id, std::optional<std::string> transaction_id,
    std::optional<std::string> account_id, std::optional<std::string> date) {
  const std::string now = clock::now_rfc3339();
  auto scope = MORVA_TRY(transactions::LedgerScope::begin(c));
  // The unit begins before the first read, so what the checks find on the credit and the bank row
  // still holds when both are written.
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));

  struct Credit {
    int64_t amount;
    std::string description;
    std::optional<std::string> invoice_id;
  };
  auto credit = MORVA_TRY(c.query_opt(
      "SELECT amount_cents, description, invoice_id FROM card_transactions WHERE id = ?1",
      [](const db::Row& r) {
        return Credit{r.i64(0), r.text(1), r.opt_text(2)};
      },
      card_transaction_id));
  if (!credit) return fail(kCardCreditNotFound);
  // Credits are stored as negative amounts; a purchase or a zero row stops here.
  if (credit->amount >= 0) return fail(kNotACardCredit);
  const std::string tag = std::string(kCardCreditDebitTag) + card_transaction_id;

  std::string bank_id;
  std::optional<std::string> taken_from;
  // A chosen row wins when an account is given too, and an empty string counts as not given.
  if (transaction_id && !transaction_id->empty()) {
    auto row = MORVA_TRY(c.query_opt(
        R"(SELECT account_id, type, COALESCE(notes, ''),
                  COALESCE(transfer_link_id, '') <> '', COALESCE(status, 'confirmed') = 'confirmed'
             FROM transactions WHERE id = ?1)",
        [](const db::Row& r) {
          return BankRow{r.text(0), r.text(1), r.text(2), r.i64(3) != 0, r.i64(4) != 0};
        },
        *transaction_id));
    if (!row) return fail(kBankRowNotFound);
    if (row->type != "expense") return fail(invoices::kChosenMustBeExpense);
    if (!invoices::is_active_bank_account(c, row->account_id))
      return fail(invoices::kChosenNotInBankAccount);
    if (row->linked) return fail(kBankRowTaken);
    const std::string notes = MORVA_TRY(debit_notes(c, *transaction_id, *row, tag, taken_from));
    MORVA_TRY(c.execute("UPDATE transactions SET notes = ?2, status = 'confirmed' WHERE id = ?1",
                        *transaction_id, notes));
    bank_id = *transaction_id;
  } else if (account_id && !account_id->empty()) {
    if (!invoices::is_active_bank_account(c, *account_id))
      return fail(invoices::kSourceNotBankAccount);
    const std::string day = MORVA_TRY(transactions::checked_written_date(date.value_or("")));
    // The credit is negative and the debit positive: -15000 on the card becomes an expense of
    // 15000 cents.
    const int64_t amount = MORVA_TRY(money::checked_abs_cents(credit->amount));
    bank_id = ids::uuid_v4();
    MORVA_TRY(c.execute(R"(INSERT INTO transactions
        (id, account_id, type, amount_cents, description, category, date, notes, created_at,
         status)
        VALUES (?1, ?2, 'expense', ?3, ?4, ?5, ?6, ?7, ?8, 'confirmed'))",
                        bank_id, *account_id, amount, "Pgto. · " + credit->description,
                        kDebitCategory, day, tag, now));
  } else {
    return fail(kNoDebitChosen);
  }

  MORVA_TRY(c.execute("UPDATE card_transactions SET status = 'reconciled' WHERE id = ?1",
                      card_transaction_id));
  if (credit->invoice_id) MORVA_CHECK(recompute_invoice_totals(c, *credit->invoice_id));
  // Runs after the row's notes have changed, since until then the invoice's tag would still mark
  // it as the scheduled payment.
  if (taken_from) MORVA_TRY(settle_invoice_if_covered(c, *taken_from, now));
  // Has to come after the writes and before the commit, so that balances and rows are stored
  // together.
  MORVA_CHECK(scope.recompute());
  MORVA_CHECK(unit.commit());
  auto rows = MORVA_TRY(transactions::fetch_transaction_by_id(c, {bank_id}));
  return rows.front();
}

}  // namespace morva::cards
