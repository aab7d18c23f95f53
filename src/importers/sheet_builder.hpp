#pragma once
// What the workbook readers share: the used range built from the cells they
// find, and which number formats print a date.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "importers/workbook.hpp"

namespace morva::importers {

// Cells gathered at absolute positions, turned into the used range.
struct SheetBuilder {
  std::map<uint32_t, std::vector<std::pair<uint32_t, Cell>>> rows;
  void put(uint32_t row, uint32_t col, Cell c) {
    if (c.kind == CellKind::empty) return;
    rows[row].emplace_back(col, std::move(c));
  }
  Sheet finish() {
    Sheet s;
    uint32_t first = UINT32_MAX, last = 0;
    for (auto& [r, cells] : rows)
      for (auto& [c, _] : cells) {
        first = std::min(first, c);
        last = std::max(last, c);
      }
    if (rows.empty()) return s;
    s.width = last - first + 1;
    for (auto& [r, cells] : rows) {
      std::stable_sort(cells.begin(), cells.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      SheetRow row;
      row.index = r;
      for (auto& [c, cell] : cells) {
        // A repeated position keeps the last cell written there.
        if (!row.cells.empty() && row.cells.back().first == c - first)
          row.cells.back().second = std::move(cell);
        else
          row.cells.emplace_back(c - first, std::move(cell));
      }
      s.rows.push_back(std::move(row));
    }
    return s;
  }
};

// A format that prints a day, month, year or time of day; quoted text,
// bracketed parts (colours, locales, elapsed times) and escapes do not count.
inline bool is_date_format(std::string_view code) {
  bool quoted = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    if (c == '"')
      quoted = true;
    else if (c == '\\' || c == '_' || c == '*')
      ++i;
    else if (c == '[') {
      size_t end = code.find(']', i);
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (std::strchr("dDmMyYhHsS", c))
      return true;
    else if (c == ';')
      return false;  // the positive section decides
  }
  return false;
}

inline bool is_builtin_date(unsigned id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58);
}

}  // namespace morva::importers
