#pragma once
// Spreadsheet workbooks: XLSX through libzip and pugixml, XLS through FreeXL.
// A sheet is kept sparse (only the cells that hold a value), so a stray far
// cell reference costs nothing; column positions count from the first used
// column, as the readers number them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/error.hpp"

namespace morva::importers {

enum class CellKind {
  empty,
  integer,
  floating,
  text,
  boolean,
  date_time,
  iso_date_time,
  iso_duration,
  error
};

struct Cell {
  CellKind kind = CellKind::empty;
  int64_t integer = 0;  // integer; boolean as 0/1
  double number = 0;    // floating; date_time as its serial day number
  std::string text;     // text, ISO texts and error codes
};

struct SheetRow {
  uint32_t index = 0;                            // absolute row number
  std::vector<std::pair<uint32_t, Cell>> cells;  // (relative column, cell), ascending
  // The cell at a relative column; an empty cell where nothing is stored.
  const Cell& at(uint32_t column) const;
};

struct Sheet {
  std::vector<SheetRow> rows;  // rows holding a value, top to bottom
  uint32_t width = 0;          // used columns
};

class Workbook {
 public:
  virtual ~Workbook() = default;
  virtual const std::vector<std::string>& sheet_names() const = 0;
  virtual Result<Sheet> read_sheet(size_t index) = 0;
};

// Opens an XLSX or XLS workbook, told apart by their first bytes (the name's
// extension only when those say nothing).
Result<std::unique_ptr<Workbook>> open_workbook(const std::string& path);

// A number in plain decimal digits, shortest form that reads back the same,
// never an exponent.
std::string plain_number(double v);
// The display text: text unchanged, numbers (date-time serials too) in plain
// decimal form, booleans as true/false, error codes as written, empty as "".
std::string display_text(const Cell& c);

}  // namespace morva::importers
