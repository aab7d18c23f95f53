#pragma once
// Totals over every card together: limits, the current month's invoices,
// the credit used and left, and the installments still to come.
#include <cstdint>
#include <string>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::cards {

struct CardsMetrics {
  int64_t total_limit_cents = 0;
  int64_t total_current_invoice_cents = 0;
  int64_t total_used_cents = 0;  // the cards' used limits, as each card's view shows it
  int64_t total_available_cents = 0;
  int64_t total_pending_cents = 0;
  int64_t total_reconciled_cents = 0;
  int64_t total_future_installments_cents = 0;  // whatever their invoice's status
  int32_t cards_count = 0;
  std::string reference_month;
};
MORVA_RECORD(CardsMetrics, "CardsMetrics", MORVA_F(total_limit_cents),
             MORVA_F(total_current_invoice_cents), MORVA_F(total_used_cents),
             MORVA_F(total_available_cents), MORVA_F(total_pending_cents),
             MORVA_F(total_reconciled_cents), MORVA_F(total_future_installments_cents),
             MORVA_F(cards_count), MORVA_F(reference_month))

// Runs the card housekeeping, then sums over all cards for the current
// month. A sum that cannot be read is an error, never a silent 0.
Result<CardsMetrics> get_all_cards_metrics(db::Connection& c);

}  // namespace morva::cards
