#pragma once
// Row readers of the transaction table and the lookups the commands share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/transactions/records.hpp"
#include "db/connection.hpp"

namespace morva::transactions {

// The transaction query's select list and join; the page and by-id forms
// append their ORDER BY / WHERE.
inline constexpr std::string_view kTransactionSelect =
    "SELECT t.id, t.account_id, t.type, t.amount_cents, t.description, t.category, t.date, "
    "t.notes, t.created_at, a.name, a.color, t.recurrence_type, t.recurrence_interval, "
    "t.recurrence_count, t.recurrence_current, t.recurrence_group_id, t.status, "
    "t.transfer_destination_account_id, t.transfer_link_id, t.transfer_role "
    "FROM transactions t LEFT JOIN accounts a ON a.id = t.account_id";

// Row mappers. A column of the wrong kind throws db::ColumnError, which the
// connection's query helpers turn into the command's error.
Transaction map_transaction_row(const db::Row& r);
TransferCandidate map_transfer_candidate_row(const db::Row& r);
TransferOutLeg map_transfer_out_leg_row(const db::Row& r);

// One record per id, in order; the first id that cannot be read ends the call
// ("Query returned no rows" for a missing one) and no record is returned.
Result<std::vector<Transaction>> fetch_transaction_by_id(db::Connection& c,
                                                         const std::vector<std::string>& ids);

// The row's link: nullopt when the row is missing or has a NULL or empty link.
// Any other failure is an error, so no caller deletes or answers on a guess.
Result<std::optional<std::string>> find_transfer_link(db::Connection& c, const std::string& id);

// Refuses card accounts as receiving accounts. An unknown account passes; a
// failed read is reported rather than waved through.
Result<void> check_transfer_destination(db::Connection& c, const std::string& destination);

}  // namespace morva::transactions
