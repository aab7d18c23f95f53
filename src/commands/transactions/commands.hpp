#pragma once
// Entering, editing, deleting and listing single bank transactions.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/transactions/records.hpp"
#include "db/connection.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::transactions {

// An income, an expense, or a transfer pair (sharing a new link; the
// receiving row is "{link}__in" or an adopted row). Answers the new row, or
// the sending row of a pair, built from the input.
Result<Transaction> create_transaction(db::Connection& c, CreateTransactionInput input);
// Rewrites a row and keeps its pair in step; true when the edited row changed.
Result<bool> update_transaction(db::Connection& c, UpdateTransactionInput input);
// Deletes a row, or every row of its pair; an unknown id deletes nothing.
Result<void> delete_transaction(db::Connection& c, std::string id);

// Newest first; rows are written to the answer as they are read.
Result<dispatch::RowStream<Transaction>> get_transactions(db::Connection& c,
                                                          std::optional<int64_t> limit,
                                                          std::optional<int64_t> offset);
Result<int64_t> get_transactions_count(db::Connection& c);
Result<std::vector<Transaction>> get_linked_transactions(db::Connection& c, std::string id);
Result<std::vector<Transaction>> get_transactions_by_ids(db::Connection& c,
                                                         std::vector<std::string> ids);
Result<std::vector<TransferCandidate>> list_transfer_candidates(
    db::Connection& c, std::string account_id, int64_t amount_cents,
    std::optional<std::string> date, std::optional<std::string> exclude_id);

}  // namespace morva::transactions
