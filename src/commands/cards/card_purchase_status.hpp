#pragma once
// Marking one card purchase reconciled or pending by hand.
#include <string>

#include "db/connection.hpp"

namespace morva::cards {

// Stores `status` on the row as given and re-totals its invoice.
Result<void> update_card_transaction_status(db::Connection& c, std::string id, std::string status);

// Flips the row between "reconciled" and "pending", runs the housekeeping and
// answers the status the row has afterwards: a past row set to "pending" is
// reconciled again by the housekeeping, and the answer says so.
Result<std::string> toggle_card_transaction_reconciliation(db::Connection& c, std::string id);

}  // namespace morva::cards
