#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::reports {

// Adds the filtered statement and account timeline commands.
void register_report_commands(dispatch::CommandTable& table);

}  // namespace morva::reports
