// The balance recomputation.
#include "commands/transactions/ledger.hpp"
#include "support/clock.hpp"

namespace morva::transactions {

Result<void> recompute_account_balances(db::Connection& c) {
  auto unit = MORVA_TRY(db::Transaction::begin(c, db::Transaction::Lock::immediate));
  // One aggregate per account over the covering balance index; accounts
  // without counted rows end at 0.
  MORVA_CHECK(c.execute(
      "UPDATE accounts SET balance_cents = COALESCE((SELECT SUM(CASE WHEN t.type = 'income' THEN "
      "t.amount_cents WHEN t.type = 'expense' THEN -t.amount_cents WHEN t.type = 'transfer' AND "
      "t.transfer_role = 'in' THEN t.amount_cents ELSE -t.amount_cents END) FROM transactions t "
      "WHERE t.account_id = accounts.id AND t.status = 'confirmed' AND t.date <= ?2), 0), "
      "updated_at = ?1",
      clock::now_rfc3339(), clock::today()));
  return unit.commit();
}

}  // namespace morva::transactions
