#pragma once
// The installment plans of a card with what is paid and what is left, and
// the rows of one plan.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/cards/card_purchases.hpp"
#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::cards {

struct InstallmentPurchase {
  std::string group_id;
  std::string description;  // without the " k/N" suffix
  std::string category;
  int32_t installment_total = 0;
  int32_t installment_current_min = 0;
  int32_t installments_remaining = 0;
  int64_t amount_per_installment_cents = 0;
  int64_t total_purchase_cents = 0;
  int64_t total_paid_cents = 0;  // earlier installments not stored count as paid
  int64_t remaining_balance_cents = 0;
  std::string first_date;
  std::string last_date;
  std::string card_id;
};
MORVA_RECORD(InstallmentPurchase, "InstallmentPurchase", MORVA_F(group_id), MORVA_F(description),
             MORVA_F(category), MORVA_F(installment_total), MORVA_F(installment_current_min),
             MORVA_F(installments_remaining), MORVA_F(amount_per_installment_cents),
             MORVA_F(total_purchase_cents), MORVA_F(total_paid_cents),
             MORVA_F(remaining_balance_cents), MORVA_F(first_date), MORVA_F(last_date),
             MORVA_F(card_id))

// The card's plans (rows in an invoice only), newest first; runs the card
// housekeeping first.
Result<std::vector<InstallmentPurchase>> get_installment_purchases(db::Connection& c,
                                                                   std::string card_id);
// The rows of one plan in installment order; empty for an unknown group.
Result<std::vector<CardTransaction>> get_card_installment_group(db::Connection& c,
                                                                std::string group_id);

// "Mercado 3/10" -> "Mercado": the purchase's text without the installment
// suffix. A text made only of digits and "/" is kept as it is.
std::string installment_base_description(std::string_view description);

}  // namespace morva::cards
