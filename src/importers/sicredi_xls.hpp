#pragma once
// The card-statement workbook: the lines of every table that opens with a
// "Data" row, up to its "Valor Total" or "Despesas Internacionais" row.
#include <cstdint>
#include <string>
#include <vector>

#include "dispatch/codec.hpp"
#include "importers/workbook.hpp"
#include "support/error.hpp"

namespace morva::importers {

struct CardStatementRow {
  std::string date;
  std::string description;
  int64_t amount_cents = 0;
  int32_t installment_current = 1;
  int32_t installment_total = 1;
  bool is_credit = false;
};
MORVA_RECORD(CardStatementRow, "CardStatementRow", MORVA_F(date), MORVA_F(description),
             MORVA_F(amount_cents), MORVA_F(installment_current), MORVA_F(installment_total),
             MORVA_F(is_credit))

Result<std::vector<CardStatementRow>> parse_sicredi_xls(const std::string& path);
std::vector<CardStatementRow> read_card_sheet(const Sheet& sheet);
// Integer and float cells as numbers, text as written, booleans as true or
// false, anything else empty.
std::string sheet_cell_text(const Cell& c);

}  // namespace morva::importers
