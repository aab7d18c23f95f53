#pragma once
namespace morva::dispatch {
class CommandTable;
}

namespace morva::commands {
// Adds every feature's commands to the table.
void register_all(dispatch::CommandTable& table);
}  // namespace morva::commands
