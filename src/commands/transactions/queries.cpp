/*
 * Turns transaction rows into records and answers small lookups about links and accounts. The
 * mappers read columns by position, so each one is tied to the select list of the query it is
 * passed to, and a column added in the middle shifts every later index. The lookups keep "not
 * there" apart from "could not be read": the first is a value, the second an error.
 */
#include "commands/transactions/queries.hpp"

#include "commands/transactions/rules.hpp"

namespace morva::transactions {

// Indexes follow kTransactionSelect: 6 is the date, 8 the creation time, 9 and 10 the name and
// color from the left join, which are NULL when no account matches.
Transaction map_transaction_row(const db::Row& r) {
  Transaction t;
  // Key columns first: a failure there is the one reported.
  t.id = r.text(0);
  t.date = r.text(6);
  t.created_at = r.text(8);
  t.display_order_key = format_display_order_key(t.date, t.created_at, t.id);
  t.account_id = r.text(1);
  t.transaction_type = r.text(2);
  t.amount_cents = r.i64(3);
  t.description = r.text(4);
  t.category = r.text(5);
  t.notes = r.opt_text(7);
  t.account_name = r.opt_text(9);
  t.account_color = r.opt_text(10);
  t.recurrence_type = r.opt_text(11);
  t.recurrence_interval = r.opt_i64(12);
  t.recurrence_count = r.opt_i64(13);
  t.recurrence_current = r.opt_i64(14);
  t.recurrence_group_id = r.opt_text(15);
  t.status = r.opt_text(16);
  t.transfer_destination_account_id = r.opt_text(17);
  t.transfer_link_id = r.opt_text(18);
  t.transfer_role = r.opt_text(19);
  return t;
}

// Expects its own column order, with the account name third; kTransactionSelect does not fit it.
TransferCandidate map_transfer_candidate_row(const db::Row& r) {
  TransferCandidate t;
  t.id = r.text(0);
  t.account_id = r.text(1);
  t.account_name = r.opt_text(2);
  t.type = r.text(3);
  t.amount_cents = r.i64(4);
  t.date = r.text(5);
  t.description = r.text(6);
  t.status = r.opt_text(7);
  t.transfer_role = r.opt_text(8);
  return t;
}

TransferOutLeg map_transfer_out_leg_row(const db::Row& r) {
  TransferOutLeg s;
  s.id = r.text(0);
  s.account_id = r.text(1);
  s.transfer_destination_account_id = r.opt_text(2).value_or("");
  s.amount_cents = r.i64(3);
  s.date = r.text(4);
  s.description = r.text(5);
  s.category = r.text(6);
  s.created_at = r.text(7);
  s.notes = r.opt_text(8);
  s.recurrence_type = r.opt_text(9);
  s.recurrence_interval = r.opt_i64(10);
  s.recurrence_count = r.opt_i64(11);
  s.recurrence_current = r.opt_i64(12);
  s.recurrence_group_id = r.opt_text(13);
  s.status = r.opt_text(14);
  s.transfer_link_id = r.opt_text(15);
  return s;
}

Result<std::vector<Transaction>> fetch_transaction_by_id(db::Connection& c,
                                                         const std::vector<std::string>& ids) {
  // Built on the first call and reused. Each id runs its own query, so a repeated id gives a
  // repeated record.
  static const std::string sql = std::string(kTransactionSelect) + " WHERE t.id = ?1";
  std::vector<Transaction> out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.push_back(MORVA_TRY(c.query_one(sql, map_transaction_row, id)));
  return out;
}

Result<std::optional<std::string>> find_transfer_link(db::Connection& c, const std::string& id) {
  auto row = MORVA_TRY(c.query_opt(
      "SELECT transfer_link_id FROM transactions WHERE id = ?1",
      [](const db::Row& r) { return r.opt_text(0); }, id));
  // The outer optional stands for the row, the inner one for the column; a missing row, NULL and
  // empty text all become nullopt.
  if (!row || !has_link(*row)) return std::optional<std::string>();
  return *row;
}

Result<void> check_transfer_destination(db::Connection& c, const std::string& destination) {
  auto type = MORVA_TRY(c.query_opt(
      "SELECT type FROM accounts WHERE id = ?1", [](const db::Row& r) { return r.text(0); },
      destination));
  if (type && (*type == "credit" || *type == "credit_card")) return fail(kCardDestinationRefused);
  return {};
}

}  // namespace morva::transactions
