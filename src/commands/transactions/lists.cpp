// The read-only transaction commands.
#include "commands/transactions/commands.hpp"
#include "commands/transactions/queries.hpp"
#include "commands/transactions/status_batch.hpp"
#include "dispatch/dispatcher.hpp"
#include "support/money.hpp"

namespace morva::transactions {

Result<std::vector<Transaction>> get_transactions(db::Connection& c, std::optional<int64_t> limit,
                                                  std::optional<int64_t> offset) {
  static const std::string sql =
      std::string(kTransactionSelect) +
      " ORDER BY t.date DESC, t.created_at DESC, t.id DESC LIMIT ?1 OFFSET ?2";
  return c.query_all(sql, map_transaction_row, limit.value_or(100), offset.value_or(0));
}

Result<int64_t> get_transactions_count(db::Connection& c) {
  return c.query_one("SELECT COUNT(*) FROM transactions",
                     [](const db::Row& r) { return r.i64(0); });
}

Result<std::vector<Transaction>> get_linked_transactions(db::Connection& c, std::string id) {
  // Only a missing row or an empty link means "alone"; a failed read is reported.
  const auto link = MORVA_TRY(find_transfer_link(c, id));
  if (!link) return fetch_transaction_by_id(c, {id});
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

Result<std::vector<TransferCandidate>> list_transfer_candidates(
    db::Connection& c, std::string account_id, int64_t amount_cents,
    std::optional<std::string> date, std::optional<std::string> exclude_id) {
  const int64_t amount = MORVA_TRY(money::checked_abs_cents(amount_cents));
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

void register_transaction_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::optional;
  using std::string;
  table.add_db("create_transaction", create_transaction, arg<CreateTransactionInput>("input"));
  table.add_db("update_transaction", update_transaction, arg<UpdateTransactionInput>("input"));
  table.add_db("delete_transaction", delete_transaction, arg<string>("id"));
  table.add_db("get_transactions", get_transactions, arg<optional<int64_t>>("limit"),
               arg<optional<int64_t>>("offset"));
  table.add_db("get_transactions_count", get_transactions_count);
  table.add_db("get_linked_transactions", get_linked_transactions, arg<string>("id"));
  table.add_db("get_transactions_by_ids", get_transactions_by_ids, arg<std::vector<string>>("ids"));
  table.add_db("list_transfer_candidates", list_transfer_candidates, arg<string>("accountId"),
               arg<int64_t>("amountCents"), arg<optional<string>>("date"),
               arg<optional<string>>("excludeId"));
  // Opens its connection only when there is something to update.
  table.add("update_transactions_status_batch", update_transactions_status_batch,
            arg<std::vector<string>>("ids"), arg<string>("status"));
}

}  // namespace morva::transactions
