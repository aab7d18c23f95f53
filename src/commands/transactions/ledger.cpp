#include "commands/transactions/ledger.hpp"

namespace morva::transactions {

Result<void> repair_transfer_pairs(db::Connection&) { return {}; }
Result<void> recompute_account_balances(db::Connection&) { return {}; }

}  // namespace morva::transactions
