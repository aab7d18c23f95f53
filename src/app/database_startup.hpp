#pragma once
// The database steps of start-up, shared by the app and morva-exec: open the
// start-up connection, initialise and migrate, repair transfer pairs,
// recompute balances. A failure's error text is the start-up report line.
#include "db/connection.hpp"

namespace morva::app {

Result<db::Connection> prepare_startup_database();

}  // namespace morva::app
