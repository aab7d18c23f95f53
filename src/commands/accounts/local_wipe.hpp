#pragma once
#include "db/connection.hpp"

namespace morva::accounts {

// Erases the user's records (finance tables, budgets, invoice payments,
// notification events and the user profile) in one unit of work; the
// notification preferences and the schema stay. Seeds return at next start-up.
Result<void> delete_local_account_data(db::Connection& c);

}  // namespace morva::accounts
