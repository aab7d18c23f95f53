/*
 * Lets callers register the import commands without including the dispatcher.
 */
#pragma once
namespace morva::dispatch {
class CommandTable;
}

namespace morva::imports {

void register_import_commands(dispatch::CommandTable& table);

}  // namespace morva::imports
