#include "commands/register.hpp"

#include "dispatch/dispatcher.hpp"

namespace morva::commands {

// Each feature adds its commands here, one line per feature.
void register_all(dispatch::CommandTable& table) {
  (void)table;
}

}  // namespace morva::commands
