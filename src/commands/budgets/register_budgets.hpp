#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::budgets {

// Adds the monthly budget commands.
void register_budget_commands(dispatch::CommandTable& table);

}  // namespace morva::budgets
