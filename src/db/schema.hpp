#pragma once
#include "db/connection.hpp"

namespace morva::db {

// Brings the file to the current schema: creates what is missing, migrates
// older files, normalises and restores seeds. Runs at every start-up.
Result<void> initialize_database(Connection& c);

// Puts back the built-in categories that are missing (the names and colours
// of those still there stay as the user left them), on a current schema.
Result<void> restore_seeded_categories(Connection& c);

}  // namespace morva::db
