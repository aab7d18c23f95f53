/*
 * Declares how an invoice payment is stored, removed and listed. The payload leaves most fields
 * optional; the upsert fills the gaps and writes by id, so sending a payment again replaces the
 * stored row, and the listing returns the filled records.
 */
#pragma once
// Invoice payments from and for the cloud copy.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::sync {

// Returned for an amount below zero; the size bound is checked first, and zero passes.
inline constexpr const char* kNegativePayment = "Valor do pagamento não pode ser negativo";

struct UpsertInvoicePaymentPayload {
  std::string id;
  std::string invoice_id;
  std::string account_id;
  std::optional<int64_t> amount_cents;
  // Absent gives the current UTC date, while blank is refused. A valid RFC 3339 moment such as
  // 2024-03-05T10:00:00Z is kept whole; a plain day stays a day.
  std::optional<std::string> payment_date;
  std::optional<int32_t> is_paid;
  std::optional<std::string> transaction_id;
  std::optional<std::string> updated_at;
  // Applies to a new row; an update keeps the stored value.
  std::optional<std::string> created_at;
};
MORVA_RECORD(UpsertInvoicePaymentPayload, "UpsertInvoicePaymentPayload", MORVA_F(id),
             MORVA_F(invoice_id), MORVA_F(account_id), MORVA_F(amount_cents), MORVA_F(payment_date),
             MORVA_F(is_paid), MORVA_F(transaction_id), MORVA_F(updated_at), MORVA_F(created_at))

struct InvoicePaymentRecord {
  std::string id;
  std::string invoice_id;
  std::string account_id;
  int64_t amount_cents = 0;
  std::string payment_date;
  bool is_paid = false;
  std::optional<std::string> transaction_id;
  std::string updated_at;
  std::string created_at;
};
MORVA_RECORD(InvoicePaymentRecord, "InvoicePaymentRecord", MORVA_F(id), MORVA_F(invoice_id),
             MORVA_F(account_id), MORVA_F(amount_cents), MORVA_F(payment_date), MORVA_F(is_paid),
             MORVA_F(transaction_id), MORVA_F(updated_at), MORVA_F(created_at))

Result<void> upsert_invoice_payment(db::Connection& c, UpsertInvoicePaymentPayload payload);
// An unknown id deletes nothing and still succeeds.
Result<void> delete_invoice_payment(db::Connection& c, std::string id);
// Every payment, latest payment date first.
Result<std::vector<InvoicePaymentRecord>> get_all_invoice_payments(db::Connection& c);

}  // namespace morva::sync
