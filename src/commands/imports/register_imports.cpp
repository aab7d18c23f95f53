/*
 * Fills the command table with the statement readers, the duplicate checks and the imports, each
 * under the name it is called by. Handlers added with add get only the listed arguments, while
 * conciliate_ofx_transactions, added with add_db, also takes a database connection as its first
 * parameter. The arguments of an entry are listed in the order of its handler's parameters.
 */
#include "commands/imports/register_imports.hpp"

#include "commands/imports/account_import.hpp"
#include "commands/imports/card_import.hpp"
#include "commands/imports/duplicates.hpp"
#include "dispatch/dispatcher.hpp"
#include "importers/bank_statement.hpp"
#include "importers/ofx.hpp"
#include "importers/sicredi_x_pdf/statement.hpp"
#include "importers/sicredi_xls.hpp"

namespace morva::imports {

// The statement readers (a file in, its rows out; none opens the database),
// the duplicate flags and the imports.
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

  // Statement rows against the database: which are recorded, and the imports.
  table.add_db("conciliate_ofx_transactions", conciliate_ofx_transactions, arg<string>("accountId"),
               arg<std::vector<ConciliationRowInput>>("transactions"));
  // Takes no account argument of its own, unlike the check above: the rows are all it is given.
  table.add_db("import_ofx_transactions", import_ofx_transactions,
               arg<std::vector<ImportRow>>("transactions"));
  table.add_db("conciliate_card_transactions", conciliate_card_transactions, arg<string>("cardId"),
               arg<std::vector<CardImportRow>>("transactions"));
  // The card and the reference month are both strings, so swapping them here would still compile.
  table.add_db("import_card_transactions", import_card_transactions, arg<string>("cardId"),
               arg<string>("referenceMonth"), arg<std::vector<CardImportRow>>("transactions"));
}

}  // namespace morva::imports
