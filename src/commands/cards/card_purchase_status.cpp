/*
 * Both functions change one purchase's status by id: one stores the caller's text and re-totals
 * that row's invoice in a single transaction, the other derives the new status from the stored one
 * and leaves the follow-up to refresh_card_state.
 */
#include "commands/cards/card_purchase_status.hpp"

#include "commands/cards/card_refresh.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"

namespace morva::cards {

Result<void> update_card_transaction_status(db::Connection& c, std::string id, std::string status) {
  auto invoice_id = MORVA_TRY(c.query_one(
      "SELECT invoice_id FROM card_transactions WHERE id = ?1",
      [](const db::Row& r) { return r.opt_text(0); }, id));
  // The status and the invoice's scheduled payment change together.
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  MORVA_TRY(c.execute("UPDATE card_transactions SET status = ?1 WHERE id = ?2", status, id));
  // A purchase filed in no invoice has no totals to update.
  if (invoice_id) MORVA_CHECK(recompute_invoice_totals(c, *invoice_id));
  return tx.commit();
}

Result<std::string> toggle_card_transaction_reconciliation(db::Connection& c, std::string id) {
  auto read_status = [&]() {
    return c.query_one(
        "SELECT status FROM card_transactions WHERE id = ?1",
        [](const db::Row& r) { return r.text(0); }, id);
  };
  auto current = MORVA_TRY(read_status());
  // Any stored text other than "reconciled" flips to "reconciled", not only "pending".
  const char* next = current == "reconciled" ? "pending" : "reconciled";
  MORVA_TRY(c.execute("UPDATE card_transactions SET status = ?1 WHERE id = ?2", next, id));
  MORVA_CHECK(refresh_card_state(c));
  // Read again instead of answering `next`, which the refresh may have overwritten when the row is
  // dated today or earlier.
  return read_status();
}

}  // namespace morva::cards
