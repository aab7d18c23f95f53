#pragma once
// When an invoice counts as paid, the one rule that settles it after any
// change to its purchases, total, status or payments, the scheduled payment
// it keeps in the card's linked account, and the two ways its payment rows
// are cleared. Nothing here begins or ends a transaction: each statement runs
// on the caller's connection, inside the caller's unit of work when there is
// one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace morva::cards {

// What has been paid on invoice `ci` (an SQL expression over that alias):
// the larger of its direct payments and its confirmed credits, which overlap
// (a direct payment writes both), so mixing the payment flows never counts a
// payment twice.
inline constexpr std::string_view kInvoicePaidSql =
    "MAX(COALESCE(ci.amount_paid_cents, 0),"
    " (SELECT COALESCE(SUM(t.amount_cents), 0) FROM transactions t"
    " WHERE t.notes = 'CARD_INVOICE_CREDIT:' || ci.id"
    " AND (t.status IS NULL OR t.status = 'confirmed')))";

struct InvoiceDebt {
  int64_t total = 0;
  int64_t paid = 0;  // kInvoicePaidSql
  int64_t owed = 0;  // total - paid; 0 or negative when covered
  // Nothing to pay, or paid in full.
  bool covered() const { return total <= 0 || paid >= total; }
};
// "no rows" when the invoice does not exist.
Result<InvoiceDebt> invoice_debt(db::Connection& c, const std::string& invoice_id);

// The settlement rule. A covered invoice becomes "paid" (its purchases
// reconciled), except an open one with nothing to pay, which waits for its
// closing; a paid invoice no longer covered goes back to "closed", or to
// "open" while it was never closed and its closing date is still to come.
// True when this call made the invoice paid; "no rows" when it does not exist.
Result<bool> settle_invoice_status(db::Connection& c, const std::string& invoice_id,
                                   const std::string& now);

// What every write calls after changing an invoice's purchases, total,
// status or payments: the settlement rule, then the scheduled payment
// (sync_scheduled_invoice_payment). True when it made the invoice paid. An
// invoice that does not exist only loses its payment rows.
Result<bool> settle_invoice_if_covered(db::Connection& c, const std::string& invoice_id,
                                       const std::string& now);

// Keeps at most one pending expense, tagged with the invoice's payment tag,
// in the card's linked account for what is still owed on the invoice. A
// manual expense of that amount on the due date is taken as that payment
// only when it reads as one: in a card-payment category, or a description
// naming the card or saying "fatura".
Result<void> sync_scheduled_invoice_payment(db::Connection& c, const std::string& invoice_id);

// The credit a paying row made in the card's account when its status was
// confirmed: the invoice's credit row that is neither a leg of a transfer
// pair nor a direct payment's credit (those are found through their link).
Result<std::optional<std::string>> unclaimed_credit_row(db::Connection& c,
                                                        const std::string& invoice_id);

// Deletes the invoice's scheduled payment: its plain expense rows tagged as
// its payment and not confirmed. A leg of a paying pair or the bank row of a
// direct payment is never one of them.
Result<void> delete_scheduled_payment_expense(db::Connection& c, const std::string& invoice_id);

// Deletes every row tagged as the invoice's payment that is not confirmed,
// whatever wrote it, with the other row of its transfer pair, leaving
// `keep_id` alone: the payment flows clear the way for the payment they write.
Result<void> delete_unconfirmed_payment_rows_and_partners(db::Connection& c,
                                                          const std::string& invoice_id,
                                                          const std::string& keep_id = {});

}  // namespace morva::cards
