// The read-only transaction commands.
#include "commands/transactions/commands.hpp"
#include "commands/transactions/queries.hpp"
#include "support/money.hpp"

namespace morva::transactions {

// The query runs when the stream is consumed, not here. The stream keeps a reference to the
// connection, which must outlive it, while limit and offset are copied with defaults of 100 and 0.
Result<dispatch::RowStream<Transaction>> get_transactions(db::Connection& c,
                                                          std::optional<int64_t> limit,
                                                          std::optional<int64_t> offset) {
  return dispatch::RowStream<Transaction>{
      [&c, limit = limit.value_or(100), offset = offset.value_or(0)](const auto& emit) {
        // Built once and reused. The id settles ties in date and creation time, so pages keep a
        // stable order: limit 100 with offset 100 skips the first 100 rows.
        static const std::string sql =
            std::string(kTransactionSelect) +
            " ORDER BY t.date DESC, t.created_at DESC, t.id DESC LIMIT ?1 OFFSET ?2";
        return c.for_each(
            sql, [&](const db::Row& r) { emit(map_transaction_row(r)); }, limit, offset);
      }};
}

Result<int64_t> get_transactions_count(db::Connection& c) {
  return c.query_one("SELECT COUNT(*) FROM transactions",
                     [](const db::Row& r) { return r.i64(0); });
}

// Returns the row together with the rows that share its transfer link.
Result<std::vector<Transaction>> get_linked_transactions(db::Connection& c, std::string id) {
  // Only a missing row or an empty link means "alone"; a failed read is reported.
  const auto link = MORVA_TRY(find_transfer_link(c, id));
  if (!link) return fetch_transaction_by_id(c, {id});
  // Descending role puts "out" ahead of NULL, which SQLite sorts last in descending order; the id
  // orders rows of equal role.
  auto ids = MORVA_TRY(db::collect_text_rows(
      c,
      "SELECT id FROM transactions WHERE transfer_link_id = ?1 ORDER BY transfer_role DESC, id ASC",
      *link));
  return fetch_transaction_by_id(c, ids);
}

Result<std::vector<Transaction>> get_transactions_by_ids(db::Connection& c,
                                                         std::vector<std::string> ids) {
  return fetch_transaction_by_id(c, ids);
}

// Finds rows of one account that could be joined into a transfer: same amount, no link yet (NULL
// or empty), and not the excluded row if one is given.
Result<std::vector<TransferCandidate>> list_transfer_candidates(
    db::Connection& c, std::string account_id, int64_t amount_cents,
    std::optional<std::string> date, std::optional<std::string> exclude_id) {
  // The search uses the amount without its sign, and a failure here returns before any query runs.
  const int64_t amount = MORVA_TRY(money::checked_abs_cents(amount_cents));
  // With a date, exact matches come first, then the nearest by days: for the 10th, the 10th, then
  // the 11th, then the 9th, as the later date wins a tie. Without one, each distance is zero and
  // the newest come first. The limit applies after sorting, so it drops the farthest. The last two
  // arguments bind as ?3 exclude_id and ?4 date, the reverse of the parameter order.
  return c.query_all(
      "SELECT t.id, t.account_id, a.name, t.type, t.amount_cents, t.date, t.description, "
      "COALESCE(t.status, 'confirmed'), t.transfer_role FROM transactions t LEFT JOIN accounts a "
      "ON a.id = t.account_id WHERE t.account_id = ?1 AND t.amount_cents = ?2 AND "
      "(t.transfer_link_id IS NULL OR t.transfer_link_id = '') AND (?3 IS NULL OR t.id <> ?3) "
      "AND t.type IN ('income', 'expense', 'transfer') ORDER BY CASE WHEN ?4 IS NOT NULL AND "
      "t.date = ?4 THEN 0 ELSE 1 END, ABS(julianday(t.date) - julianday(COALESCE(?4, t.date))), "
      "t.date DESC, t.id DESC LIMIT 25",
      map_transfer_candidate_row, account_id, amount, exclude_id, date);
}

}  // namespace morva::transactions
