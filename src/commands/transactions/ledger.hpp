#pragma once
#include <functional>
#include <string>

#include "db/connection.hpp"

namespace morva::transactions {

// The ledger's derived state: transfer pairs (transfer_repair.cpp, with its
// quiet check in pair_check.cpp) and stored balances (balances.cpp). Each
// operation is one unit of work, a savepoint inside a caller's transaction.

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
// recomputation.
inline Result<void> settle_ledger(db::Connection& c) {
  MORVA_CHECK(repair_transfer_pairs(c));
  return recompute_account_balances(c);
}

}  // namespace morva::transactions
