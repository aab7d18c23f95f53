#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::categories {

// Adds the category tree commands.
void register_category_commands(dispatch::CommandTable& table);

}  // namespace morva::categories
