// The balance recomputation, over every account or only the touched ones.
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/ledger_passes.hpp"
#include "support/clock.hpp"

namespace morva::transactions {
namespace ledger {
namespace {

// The local date of the last full recomputation lives in the file header's
// user_version as YYYYMMDD: every process on the file sees it, it commits
// with the balances, and a file that never had it (0, an older build) gets
// the full pass.
std::string day_mark(const std::string& today) {
  std::string digits;
  for (char ch : today)
    if (ch >= '0' && ch <= '9') digits += ch;
  return digits.empty() ? "0" : digits;
}

}  // namespace

Result<void> recompute_pass(db::Connection& c, Reach reach) {
  // One aggregate per account over the covering balance index; accounts
  // without counted rows end at 0.
  std::string sql =
      "UPDATE accounts SET balance_cents = COALESCE((SELECT SUM(CASE WHEN t.type = 'income' THEN "
      "t.amount_cents WHEN t.type = 'expense' THEN -t.amount_cents WHEN t.type = 'transfer' AND "
      "t.transfer_role = 'in' THEN t.amount_cents ELSE -t.amount_cents END) FROM transactions t "
      "WHERE t.account_id = accounts.id AND t.status = 'confirmed' AND t.date <= ?2), 0), "
      "updated_at = ?1";
  if (reach == Reach::touched)
    sql += std::string(" WHERE id IN (SELECT account_id FROM ") + kTouched + ")";
  const std::string today = clock::today();
  MORVA_CHECK(c.execute(sql, clock::now_rfc3339(), today));
  if (reach == Reach::everything) MORVA_CHECK(c.batch("PRAGMA user_version = " + day_mark(today)));
  return {};
}

bool full_pass_due(db::Connection& c) {
  auto mark = c.query_one("SELECT user_version FROM pragma_user_version",
                          [](const db::Row& r) { return r.i64(0); });
  return !mark || std::to_string(*mark) != day_mark(clock::today());
}

}  // namespace ledger

Result<void> recompute_account_balances(db::Connection& c) {
  auto unit = MORVA_TRY(db::Transaction::begin(c, db::Transaction::Lock::immediate));
  MORVA_CHECK(ledger::recompute_pass(c, ledger::Reach::everything));
  return unit.commit();
}

}  // namespace morva::transactions
