#pragma once
// Editing and deleting card purchases after they were entered: the row the
// user picked, that row and the later installments of its purchase, or the
// whole purchase.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::cards {

struct UpdateCardTransactionInput {
  std::string id;
  std::string description;  // in a group scope, the text before " k/N"
  std::string category;
  int64_t amount_cents = 0;  // every affected row gets it
  std::string date;          // written in the single scope only
  std::optional<std::string> notes;
  std::string scope;  // "all", "future", anything else the row alone
  std::optional<std::string> status;
  std::optional<std::string> target_invoice_month;  // "%Y-%m"
  std::optional<bool> anticipate_installments;
};
MORVA_RECORD(UpdateCardTransactionInput, "UpdateCardTransactionInput", MORVA_F(id),
             MORVA_F(description), MORVA_F(category), MORVA_F(amount_cents), MORVA_F(date),
             MORVA_F(notes), MORVA_F(scope), MORVA_F(status), MORVA_F(target_invoice_month),
             MORVA_F(anticipate_installments))

// Rewrites the affected rows, optionally moving them to the invoices from a
// target month on, and re-totals every invoice that lost or gained a row.
Result<void> update_card_transaction(db::Connection& c, UpdateCardTransactionInput input);

// Deletes the affected rows and re-totals their invoices. Deleting the latest
// occurrences of a recurring purchase ends the series, so the housekeeping
// does not add them back.
Result<void> delete_card_transaction_scope(db::Connection& c, std::string id, std::string scope);

}  // namespace morva::cards
