#include "db/schema.hpp"

namespace morva::db {

Result<void> initialize_database(Connection& c) {
  return c.batch("PRAGMA journal_mode=WAL;PRAGMA foreign_keys=ON;");
}

}  // namespace morva::db
