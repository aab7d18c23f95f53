/*
 * Applies synced categories and routes synced deletions by collection name. Card rows and
 * transactions go to their own removal functions, because a bare delete of a card row would leave
 * its invoice total stale; accounts are only deactivated, and the other known collections are
 * deleted directly.
 */
#include "commands/sync/category_and_removal_sync.hpp"

#include "commands/sync/card_transaction_sync.hpp"
#include "commands/sync/sync_rules.hpp"
#include "commands/sync/transaction_sync.hpp"
#include "support/clock.hpp"

namespace morva::sync {

// A value outside each list takes the fallback, which is also how "expense" itself is stored; "
// income " with spaces becomes "expense" too. A blank parent clears the stored one.
Result<void> apply_synced_category(db::Connection& c, SyncedCategoryInput in) {
  // Type and product are compared as sent, untrimmed.
  MORVA_CHECK(c.execute(
      R"(INSERT INTO categories (id, name, color, icon, type, product, parent_id)
         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
         ON CONFLICT(id) DO UPDATE SET name = excluded.name, color = excluded.color,
           icon = excluded.icon, type = excluded.type, product = excluded.product,
           parent_id = excluded.parent_id)",
      in.id, in.name, trimmed_or(in.color, "#94a3b8"), trimmed_or(in.icon, "circle"),
      one_of(in.type, {"income", "both"}, "expense"),
      one_of(in.product, {"cards", "loans"}, "transactions"), trim_to_option(in.parent_id)));
  return {};
}

Result<void> apply_synced_delete(db::Connection& c, std::string collection, std::string id) {
  if (collection == "accounts") {
    // Only marked inactive: its rows and its stored balance stay.
    MORVA_CHECK(c.execute("UPDATE accounts SET is_active = 0, updated_at = ?1 WHERE id = ?2",
                          clock::now_rfc3339(), id));
    return {};
  }
  if (collection == "transactions") return remove_synced_transaction(c, id);
  if (collection == "card_transactions") return remove_synced_card_transaction(c, id);
  // The schema's cascades and references decide what goes with the row.
  const char* sql = collection == "cards"           ? "DELETE FROM cards WHERE id = ?1"
                    : collection == "card_invoices" ? "DELETE FROM card_invoices WHERE id = ?1"
                    : collection == "categories"    ? "DELETE FROM categories WHERE id = ?1"
                                                    : nullptr;
  // An unknown collection is refused before any statement runs. The table name comes from the
  // fixed strings above, since SQL cannot bind one; only the id is a parameter.
  if (!sql) return fail(kBadSyncCollection);
  MORVA_CHECK(c.execute(sql, id));
  return {};
}

}  // namespace morva::sync
