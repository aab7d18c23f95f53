#pragma once
// Card purchases and credits from the cloud copy, with their invoices' totals.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::sync {

struct SyncedCardTransactionInput {
  std::string id;
  std::string card_id;
  std::optional<std::string> invoice_id;
  std::optional<std::string> description;
  std::optional<std::string> category;
  std::optional<int64_t> amount_cents;
  std::optional<std::string> date;
  std::optional<int32_t> installment_current;
  std::optional<int32_t> installment_total;
  std::optional<std::string> installment_group_id;
  std::optional<std::string> fitid;
  std::optional<std::string> notes;
  std::optional<std::string> status;
  std::optional<std::string> created_at;
};
MORVA_RECORD(SyncedCardTransactionInput, "SyncedCardTransactionInput", MORVA_F(id),
             MORVA_F(card_id), MORVA_F(invoice_id), MORVA_F(description), MORVA_F(category),
             MORVA_F(amount_cents), MORVA_F(date), MORVA_F(installment_current),
             MORVA_F(installment_total), MORVA_F(installment_group_id), MORVA_F(fitid),
             MORVA_F(notes), MORVA_F(status), MORVA_F(created_at))

// Sets the invoice's total to the plain sum of its card rows; an id that
// names no invoice changes nothing.
Result<void> recompute_synced_invoice_total(db::Connection& c, const std::string& invoice_id);

// The row and the totals of the invoice it is in and of the one it left, as
// one unit of work.
Result<void> apply_synced_card_transaction(db::Connection& c, SyncedCardTransactionInput input);

// The synced removal of a card row, re-totalling its invoice; one unit of work.
Result<void> remove_synced_card_transaction(db::Connection& c, const std::string& id);

}  // namespace morva::sync
