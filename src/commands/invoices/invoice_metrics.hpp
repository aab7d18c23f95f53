#pragma once
// The figures shown beside one invoice of one card: how its total splits,
// what later invoices already hold, the previous invoice, and the card's
// limit with what is used of it. Answers for any month, with or without an
// invoice; nothing is created.
#include <cstdint>
#include <string>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::invoices {

struct CardInvoiceMetrics {
  int64_t invoice_total_cents = 0;
  int64_t reconciled_cents = 0;
  int64_t pending_cents = 0;
  int64_t fixed_expenses_cents = 0;
  int64_t future_installments_cents = 0;
  int32_t closing_day = 0;
  int32_t due_day = 0;
  std::string due_date;
  std::string status;
  std::string reference_month;
  int64_t previous_invoice_total_cents = 0;
  std::string previous_invoice_status;
  int64_t credit_limit_cents = 0;
  int64_t used_cents = 0;
  int64_t committed_future_cents = 0;
  int64_t available_cents = 0;
  int64_t gross_expenses_cents = 0;
  int64_t credits_cents = 0;
  // `used_cents` split so the limit panel adds up: what this month's invoice
  // holds, the installments later invoices hold, and what every other unpaid
  // invoice holds.
  int64_t invoice_used_cents = 0;
  int64_t installments_used_cents = 0;
  int64_t other_invoices_used_cents = 0;
};
MORVA_RECORD(CardInvoiceMetrics, "CardInvoiceMetrics", MORVA_F(invoice_total_cents),
             MORVA_F(reconciled_cents), MORVA_F(pending_cents), MORVA_F(fixed_expenses_cents),
             MORVA_F(future_installments_cents), MORVA_F(closing_day), MORVA_F(due_day),
             MORVA_F(due_date), MORVA_F(status), MORVA_F(reference_month),
             MORVA_F(previous_invoice_total_cents), MORVA_F(previous_invoice_status),
             MORVA_F(credit_limit_cents), MORVA_F(used_cents), MORVA_F(committed_future_cents),
             MORVA_F(available_cents), MORVA_F(gross_expenses_cents), MORVA_F(credits_cents),
             MORVA_F(invoice_used_cents), MORVA_F(installments_used_cents),
             MORVA_F(other_invoices_used_cents))

// The metrics of the card's invoice of `reference_month` (exact text), after
// the card housekeeping run. A card id that names no card fails with
// "Query returned no rows".
Result<CardInvoiceMetrics> get_card_invoice_metrics(db::Connection& c, std::string card_id,
                                                    std::string reference_month);

}  // namespace morva::invoices
