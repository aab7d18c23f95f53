/*
 * Turns the first sheet of a card-statement workbook into CardStatementRow records.
 * parse_sicredi_xls opens the workbook and hands that sheet to read_card_sheet, which goes through
 * the rows once, top to bottom, with one flag telling whether it stands inside a table. There the
 * first four columns give date, description, installment and amount. A row that does not fit is
 * dropped without an error, so failures come only from the workbook itself: it cannot be opened,
 * has no sheet, or its sheet cannot be read.
 */
#include "importers/sicredi_xls.hpp"

#include <charconv>
#include <cmath>

#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::importers {
namespace {

// Empty pieces are kept, so "1//2" gives three parts and an empty text gives one. The parts are
// views into `s` and must not outlive its characters.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  for (;;) {
    size_t at = s.find(sep, pos);
    out.push_back(s.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
    if (at == std::string_view::npos) return out;
    pos = at + 1;
  }
}

// from_chars takes no plus sign, so "+3" loses it first. Empty text, trailing characters or an
// overflow give 1, the same as the record's default.
int32_t installment_number(std::string_view s) {
  s = text::trim(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return 1;
  return v;
}

// A day or month written with one digit gets its leading zero, so the date
// reads as "%Y-%m-%d" everywhere else.
std::string padded(std::string_view part) {
  if (part.size() == 1 && part[0] >= '0' && part[0] <= '9') return "0" + std::string(part);
  return std::string(part);
}

}  // namespace

std::string sheet_cell_text(const Cell& c) {
  switch (c.kind) {
    case CellKind::integer:
    case CellKind::floating:
    case CellKind::boolean:
    case CellKind::text:
      return display_text(c);
    // Date cells end here too, so read_card_sheet skips a row whose first column is not a date
    // written as text.
    default:
      return "";
  }
}

std::vector<CardStatementRow> read_card_sheet(const Sheet& sheet) {
  std::vector<CardStatementRow> rows;
  bool in_table = false;
  for (const SheetRow& row : sheet.rows) {
    std::string first = sheet_cell_text(row.at(0));
    std::string_view t = text::trim(first);
    if (t == "Data") {
      in_table = true;
      continue;
    }
    if (t.starts_with("Valor Total") || t.starts_with("Despesas Internacionais")) {
      in_table = false;
      continue;
    }
    if (!in_table || t.empty()) continue;

    auto parts = split(t, '/');
    if (parts.size() != 3) continue;
    CardStatementRow r;
    // "5/3/2024" becomes "2024-03-05". Only the number of parts is checked, not whether they form
    // a calendar day.
    r.date = std::string(parts[2]) + "-" + padded(parts[1]) + "-" + padded(parts[0]);
    r.description = std::string(text::trim(sheet.width >= 2 ? sheet_cell_text(row.at(1)) : ""));
    if (r.description.empty()) continue;

    std::string inst = sheet.width >= 3 ? sheet_cell_text(row.at(2)) : "";
    std::string_view it = text::trim(inst);
    // Without a "current/total" pair the row keeps 1 of 1; "02/10" gives 2 and 10.
    if (!it.empty() && text::ascii_lower(it) != "nan") {
      auto nums = split(it, '/');
      if (nums.size() == 2) {
        r.installment_current = installment_number(nums[0]);
        r.installment_total = installment_number(nums[1]);
      }
    }

    if (sheet.width < 4) continue;
    const Cell& amount_cell = row.at(3);
    double amount;
    if (amount_cell.kind == CellKind::integer) {
      amount = double(amount_cell.integer);
    } else if (amount_cell.kind == CellKind::floating) {
      amount = amount_cell.number;
    } else if (amount_cell.kind == CellKind::text) {
      // "R$ 1.234,56", "1,234.56" and "1234.56" alike; unreadable text is no amount.
      auto cents = money::parse_statement_cents(amount_cell.text);
      amount = cents ? double(*cents) / 100.0 : 0;
    } else {
      continue;
    }
    // Drops text amounts that could not be read as well, since they were set to 0 above.
    if (amount == 0) continue;
    int64_t cents = money::reais_to_cents_unbounded(amount);
    r.amount_cents = cents;
    r.is_credit = amount < 0 && cents > 0;
    rows.push_back(std::move(r));
  }
  return rows;
}

Result<std::vector<CardStatementRow>> parse_sicredi_xls(const std::string& path) {
  auto wb = MORVA_TRY(open_workbook(path));
  if (wb->sheet_names().empty()) return fail("Nenhuma planilha encontrada no arquivo");
  Sheet sheet = MORVA_TRY(wb->read_sheet(0));
  return read_card_sheet(sheet);
}

}  // namespace morva::importers
