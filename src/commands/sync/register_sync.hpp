#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::sync {

// Adds the cloud sync apply commands and the payment list to the program's table.
void register_sync_commands(dispatch::CommandTable& table);

}  // namespace morva::sync
