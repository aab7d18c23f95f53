#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::cards {

// Adds every card and invoice command to the program's table.
void register_card_commands(dispatch::CommandTable& table);

}  // namespace morva::cards
