/*
 * Declares the loan command registration, needing only a forward-declared table type.
 */
#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::loans {

void register_loan_commands(dispatch::CommandTable& table);

}  // namespace morva::loans
