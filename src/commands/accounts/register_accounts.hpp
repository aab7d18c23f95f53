/*
 * Declares the function that adds the account commands to a table.
 */
#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::accounts {

void register_account_commands(dispatch::CommandTable& table);

}  // namespace morva::accounts
