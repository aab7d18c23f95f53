#pragma once
#include "db/connection.hpp"

namespace morva::db {

// Brings the file to the current schema: creates what is missing, migrates
// older files, normalises and restores seeds. Runs at every start-up.
Result<void> initialize_database(Connection& c);

}  // namespace morva::db
