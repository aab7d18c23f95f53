#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::user {

// Adds the user profile commands.
void register_user_commands(dispatch::CommandTable& table);

}  // namespace morva::user
