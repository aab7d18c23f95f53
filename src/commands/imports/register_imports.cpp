#include "commands/imports/register_imports.hpp"

#include "dispatch/dispatcher.hpp"
#include "importers/bank_statement.hpp"
#include "importers/ofx.hpp"
#include "importers/sicredi_x_pdf/statement.hpp"
#include "importers/sicredi_xls.hpp"

namespace morva::imports {

// The statement readers: a file in, its rows out; none of them opens the database.
void register_import_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using std::string;
  table.add(
      "parse_ofx", [](string path) { return importers::parse_ofx(path); }, arg<string>("path"));
  table.add(
      "parse_bank_statement", [](string path) { return importers::parse_bank_statement(path); },
      arg<string>("path"));
  table.add(
      "parse_sicredi_xls", [](string path) { return importers::parse_sicredi_xls(path); },
      arg<string>("path"));
  table.add(
      "parse_sicredi_x_pdf",
      [](string path) { return importers::sicredi::read_sicredi_pdf_statement(path); },
      arg<string>("path"));
}

}  // namespace morva::imports
