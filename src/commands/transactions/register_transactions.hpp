#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::transactions {

// Adds the single-row, list and series commands of bank transactions.
void register_transaction_commands(dispatch::CommandTable& table);

}  // namespace morva::transactions
