/*
 * Applies synced card purchases and their removal, and keeps the total of each affected invoice
 * equal to the sum of its rows. Both operations open an immediate transaction, read which invoice
 * the stored row is in, change the row and then recompute. That look-up has to come before the
 * change, because afterwards the old invoice can no longer be found from the row. A failure at any
 * step returns before the commit.
 */
#include "commands/sync/card_transaction_sync.hpp"

#include "commands/sync/sync_rules.hpp"

namespace morva::sync {
namespace {

// Counts start at 1: a missing, zero, negative or single instalment is stored as 1.
int32_t installment_number(std::optional<int32_t> n) {
  return n && *n >= 2 ? *n : 1;
}

// The invoice a stored card row is in: none when the row is missing or
// unfiled (or holds no text); a failed read is an error.
Result<std::optional<std::string>> stored_invoice_of(db::Connection& c, const std::string& id) {
  auto found = MORVA_TRY(c.query_opt(
      "SELECT invoice_id FROM card_transactions WHERE id = ?1",
      [](const db::Row& r) -> std::optional<std::string> {
        if (sqlite3_column_type(r.raw(), 0) != SQLITE_TEXT) return std::nullopt;
        return r.text(0);
      },
      id));
  // Flattens the two empty cases, no such row and a row without an invoice, into one.
  return found ? *found : std::nullopt;
}

// Both totals are recomputed; an amount that would overflow one is refused
// before either is written.
Result<void> retotal(db::Connection& c, const std::optional<std::string>& left,
                     const std::optional<std::string>& now_in) {
  MORVA_CHECK(check_invoice_amounts(c, {left, now_in}));
  if (now_in) MORVA_CHECK(recompute_synced_invoice_total(c, *now_in));
  // Moving from A to B recomputes both, unfiling from A recomputes A alone, and a row that stays
  // in A is summed once, not twice.
  if (left && left != now_in) MORVA_CHECK(recompute_synced_invoice_total(c, *left));
  return {};
}

}  // namespace

Result<void> recompute_synced_invoice_total(db::Connection& c, const std::string& invoice_id) {
  // SUM over no rows is null in SQL, so COALESCE gives an invoice that lost its last row a total
  // of 0.
  MORVA_CHECK(
      c.execute("UPDATE card_invoices SET total_cents = (SELECT COALESCE(SUM(amount_cents), 0) "
                "FROM card_transactions WHERE invoice_id = ?1) WHERE id = ?1",
                invoice_id));
  return {};
}

Result<void> apply_synced_card_transaction(db::Connection& c, SyncedCardTransactionInput in) {
  // A blank id becomes null here, so the row is stored as unfiled and the comparison in retotal
  // sees no invoice.
  const auto invoice_id = trim_to_option(in.invoice_id);
  const std::string date = MORVA_TRY(synced_date(in.date));
  MORVA_CHECK(check_money_bound({in.amount_cents}));
  const std::string created_at = trimmed_or_now(in.created_at);
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
  // Must precede the upsert, which overwrites invoice_id.
  const auto left = MORVA_TRY(stored_invoice_of(c, in.id));
  MORVA_CHECK(c.execute(
      R"(INSERT INTO card_transactions (id, card_id, invoice_id, description, category,
           amount_cents, date, installment_current, installment_total, installment_group_id,
           fitid, notes, status, created_at)
         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)
         ON CONFLICT(id) DO UPDATE SET card_id = excluded.card_id,
           invoice_id = excluded.invoice_id, description = excluded.description,
           category = excluded.category, amount_cents = excluded.amount_cents,
           date = excluded.date, installment_current = excluded.installment_current,
           installment_total = excluded.installment_total,
           installment_group_id = excluded.installment_group_id, fitid = excluded.fitid,
           notes = excluded.notes, status = excluded.status)",
      in.id, in.card_id, invoice_id, trimmed_or(in.description, ""),
      trimmed_or(in.category, "Outros"), in.amount_cents.value_or(0), date,
      installment_number(in.installment_current), installment_number(in.installment_total),
      trim_to_option(in.installment_group_id), trim_to_option(in.fitid), trim_to_option(in.notes),
      trimmed_or(in.status, "pending"), created_at));
  // A purchase moved to another invoice, or unfiled, leaves its old one right too.
  MORVA_CHECK(retotal(c, left, invoice_id));
  return unit.commit();
}

Result<void> remove_synced_card_transaction(db::Connection& c, const std::string& id) {
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
  // An id with no stored row gives no invoice; the delete then matches nothing and the call still
  // succeeds.
  const auto invoice_id = MORVA_TRY(stored_invoice_of(c, id));
  MORVA_CHECK(c.execute("DELETE FROM card_transactions WHERE id = ?1", id));
  if (invoice_id) MORVA_CHECK(recompute_synced_invoice_total(c, *invoice_id));
  return unit.commit();
}

}  // namespace morva::sync
