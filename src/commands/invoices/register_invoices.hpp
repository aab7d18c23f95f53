#pragma once

namespace morva::dispatch {
class CommandTable;
}

namespace morva::invoices {

// Adds the invoice lifecycle, query and metrics commands to the program's table.
void register_invoice_commands(dispatch::CommandTable& table);

}  // namespace morva::invoices
