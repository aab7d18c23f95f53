#pragma once
// Matching an invoice with a bank expense already recorded: the expenses that
// may be its payment, and adopting one of them as that payment.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::invoices {

inline constexpr const char* kChosenMustBeExpense =
    "A transacao escolhida precisa ser uma despesa.";
inline constexpr const char* kLinkedToOtherInvoice =
    "Esta transacao ja esta vinculada a outra fatura.";

struct InvoicePaymentCandidate {
  std::string id;
  std::string account_id;
  std::optional<std::string> account_name;
  int64_t amount_cents = 0;
  std::string date;
  std::string description;
  std::string category;
  std::optional<std::string> status;
};
MORVA_RECORD(InvoicePaymentCandidate, "InvoicePaymentCandidate", MORVA_F(id), MORVA_F(account_id),
             MORVA_F(account_name), MORVA_F(amount_cents), MORVA_F(date), MORVA_F(description),
             MORVA_F(category), MORVA_F(status))

// Up to 25 expenses of the amount (the invoice total by default) not tagged
// for another invoice: those already tagged for this one first, then by
// distance to the due date.
Result<std::vector<InvoicePaymentCandidate>> list_invoice_payment_candidates(
    db::Connection& c, std::string invoice_id, std::optional<std::string> account_id,
    std::optional<int64_t> amount_cents);

// Adopts the chosen expense as the invoice's only payment, linked to a credit
// in the card's account; settles the invoice when it covers the total. One
// unit of work with the balance recomputation.
Result<void> reconcile_invoice_payment_transaction(db::Connection& c, std::string invoice_id,
                                                   std::string transaction_id);

// The expense a payment adopts, as reconciliation and linking read it.
struct ChosenTransaction {
  std::string type;
  int64_t amount = 0;
  std::string account_id;
  std::string date;
  std::optional<std::string> link;
  std::optional<std::string> notes;
};
// "Query returned no rows" when there is no such row.
Result<ChosenTransaction> read_chosen_transaction(db::Connection& c, const std::string& id);

// Whether `notes` carry the payment tag of an invoice other than `invoice_id`
// (exact, case-sensitive prefix).
bool tagged_for_other_invoice(const std::optional<std::string>& notes,
                              const std::string& invoice_id);

}  // namespace morva::invoices
