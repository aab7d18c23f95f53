#pragma once
// A bank statement file of any supported kind, chosen by its extension:
// OFX/QFX, the Mercado Pago account workbook (XLSX/XLS) or the PDF statement.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importers/statement_row.hpp"
#include "importers/workbook.hpp"
#include "support/error.hpp"

namespace morva::importers {

Result<std::vector<OfxTransaction>> parse_bank_statement(const std::string& path);
Result<std::vector<OfxTransaction>> parse_mercado_pago_workbook(const std::string& path);

// Delete every ".", turn "," into ".", read a decimal number.
std::optional<double> parse_brl_number(std::string_view text);
// The release date of a workbook cell as "%Y-%m-%d".
std::optional<std::string> workbook_date(const Cell& cell);

}  // namespace morva::importers
