#pragma once
// The program's command table. The dispatcher is handed this table by the
// app and by morva-exec; it knows no feature itself.
#include "dispatch/dispatcher.hpp"

namespace morva::commands {

// Adds every feature's commands to the table.
void register_all(dispatch::CommandTable& table);

// The table with every feature's commands, built once on first use.
const dispatch::CommandTable& command_table();

}  // namespace morva::commands
