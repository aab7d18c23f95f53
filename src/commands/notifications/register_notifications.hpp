#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::notifications {

// Adds the preference, scan and event commands to the program's table.
void register_notification_commands(dispatch::CommandTable& table);

}  // namespace morva::notifications
