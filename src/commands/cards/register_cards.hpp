#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::cards {

// Adds the card, card purchase and card metrics commands to the program's table.
void register_card_commands(dispatch::CommandTable& table);

}  // namespace morva::cards
