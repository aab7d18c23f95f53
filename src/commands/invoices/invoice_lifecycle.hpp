#pragma once
// Moving an invoice through its life by hand: close, reopen, dismiss, close
// with a payment scheduled on a chosen date, and re-dating every invoice
// after the cards' due days changed. Each statement stands on its own: a
// later failure leaves the earlier writes in place (the status moves are
// what the user asked for; the payment row is a follow-up).
#include <cstdint>
#include <string>

#include "commands/invoices/invoice_queries.hpp"
#include "db/connection.hpp"

namespace morva::invoices {

inline constexpr const char* kInvoiceNotFound = "Fatura não encontrada";
inline constexpr const char* kInvoiceAlreadyPaid = "Esta fatura já está paga.";
inline constexpr const char* kUsePaymentFlow = "Use o fluxo de pagamento para faturas com valor.";
inline constexpr const char* kNoLinkedAccount =
    "Cartão sem conta bancária vinculada para agendamento.";

// "open" -> "closed"; the invoice as it now stands.
Result<CardInvoice> close_invoice(db::Connection& c, std::string invoice_id);
// "closed" -> "open", clearing both closing and payment times.
Result<CardInvoice> reopen_invoice(db::Connection& c, std::string invoice_id);
// Marks an invoice with nothing to pay (total 0 or less) "paid" and drops its
// scheduled payment.
Result<void> dismiss_invoice(db::Connection& c, std::string invoice_id);
// Closes the invoice and, when it has something to pay, schedules its whole
// total as one pending expense on `payment_date` in the card's linked account.
Result<void> close_and_schedule_invoice(db::Connection& c, std::string invoice_id,
                                        std::string payment_date);
// Rewrites every invoice's due date from its card's due day; the number of
// invoices written, unchanged dates included.
Result<int64_t> fix_invoice_due_dates(db::Connection& c);

}  // namespace morva::invoices
