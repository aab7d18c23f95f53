#pragma once
// Paying a card invoice directly from a bank account, the list of those
// payments, and which accounts may pay or receive a payment.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/invoices/invoice_queries.hpp"
#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::invoices {

inline constexpr const char* kSourceNotBankAccount =
    "A conta de origem do pagamento precisa ser conta corrente/débito.";
inline constexpr const char* kPaymentNotPositive = "Valor do pagamento deve ser maior que zero";
inline constexpr const char* kInvoiceFullyPaid = "Esta fatura já está completamente paga";

struct PayInvoiceInput {
  std::string invoice_id;
  std::string account_id;
  int64_t amount_cents = 0;
  std::optional<std::string> notes;
};
MORVA_RECORD(PayInvoiceInput, "PayInvoiceInput", MORVA_F(invoice_id), MORVA_F(account_id),
             MORVA_F(amount_cents), MORVA_F(notes))

struct InvoicePaymentEntry {
  std::string id;
  std::string invoice_id;
  std::string account_id;
  std::string account_name;
  int64_t amount_cents = 0;
  std::string paid_at;
  std::optional<std::string> notes;
};
MORVA_RECORD(InvoicePaymentEntry, "InvoicePaymentEntry", MORVA_F(id), MORVA_F(invoice_id),
             MORVA_F(account_id), MORVA_F(account_name), MORVA_F(amount_cents), MORVA_F(paid_at),
             MORVA_F(notes))

// Pays up to what the invoice still owes, dated the local day, then settles
// the invoice, in one unit of work with the balance recomputation; answers
// the invoice as loaded after the commit.
Result<CardInvoice> pay_invoice(db::Connection& c, PayInvoiceInput input);
// The invoice's direct payments, oldest first.
Result<std::vector<InvoicePaymentEntry>> get_invoice_payments(db::Connection& c,
                                                              std::string invoice_id);

// An active account that is neither "credit" nor "credit_card". Never fails.
bool is_active_bank_account(db::Connection& c, const std::string& account_id);
// An active "credit" or "credit_card" account. Never fails.
bool is_active_credit_account(db::Connection& c, const std::string& account_id);

}  // namespace morva::invoices
