#pragma once
#include <mutex>

#include "db/connection.hpp"

namespace morva {

// Shared application state: the start-up connection behind a lock. A command
// that fails while holding it simply releases it (no poisoned state).
struct AppState {
  std::mutex mutex;
  db::Connection connection;
};

}  // namespace morva
