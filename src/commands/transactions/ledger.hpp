#pragma once
#include <functional>
#include <string>

#include "db/connection.hpp"

namespace morva::transactions {

// The ledger's derived state: transfer pairs (transfer_repair.cpp, with its
// quiet check in pair_check.cpp) and stored balances (balances.cpp). Each
// operation is one unit of work, a savepoint inside a caller's transaction.
// The pairs, balances and the full-pass mark on disk: docs/ledger.md.

// Gives every sending transfer row exactly one mirrored receiving row and
// removes orphan or duplicate receiving rows.
Result<void> repair_transfer_pairs(db::Connection& c);
// Resets every account's balance to the signed sum of its confirmed rows dated
// up to the local today.
Result<void> recompute_account_balances(db::Connection& c);

// The repair with its source of new ids (links and receiving ids), so tests
// can compare runs row for row.
Result<void> repair_transfer_pairs_with(db::Connection& c,
                                        const std::function<std::string()>& new_id);

// Whether the repair would leave every row as it is (it then writes nothing).
// Fails when the transfer-pair index is missing.
Result<bool> transfer_pairs_need_no_repair(db::Connection& c);

// Every ledger writer ends here, after its own commit: the repair, then the
// recomputation, each over the whole ledger.
inline Result<void> settle_ledger(db::Connection& c) {
  MORVA_CHECK(repair_transfer_pairs(c));
  return recompute_account_balances(c);
}

// Settling in proportion to a command's writes. Begun before the command
// writes, the scope records (through temporary triggers on this connection)
// the accounts, transfer links and rows its writes touch; settle() then
// repairs only those links and recomputes only those accounts, with the same
// results as the full pass on a ledger the full pass left sound. When the
// local date has moved since the last full recomputation, or none is
// recorded, settle() runs the full pass instead, so rows dated in the future
// start counting on their day.
class LedgerScope {
 public:
  static Result<LedgerScope> begin(db::Connection& c);
  LedgerScope(LedgerScope&& o) noexcept : c_(o.c_) { o.c_ = nullptr; }
  LedgerScope& operator=(LedgerScope&&) = delete;
  ~LedgerScope();

  // For writes the triggers cannot see (another connection, a caller's list).
  Result<void> touch_account(const std::string& account_id);

  // After the command's own commit: the repair, then the recomputation.
  Result<void> settle();
  // Inside the command's own unit, for writers that keep every pair whole
  // themselves: the recomputation alone, committed with their writes.
  Result<void> recompute();

 private:
  explicit LedgerScope(db::Connection& c) : c_(&c) {}
  db::Connection* c_;
};

}  // namespace morva::transactions
