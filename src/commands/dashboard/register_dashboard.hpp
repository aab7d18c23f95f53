#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::dashboard {

// Adds the dashboard summary, cash flow and category expense commands.
void register_dashboard_commands(dispatch::CommandTable& table);

}  // namespace morva::dashboard
