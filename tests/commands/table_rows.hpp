#pragma once
// Whole tables as text, for tests that compare two database files row by row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/connection.hpp"

namespace morva::testing {

// Every row of a table with every column (kind and text), by id.
inline std::vector<std::string> rows_sorted(db::Connection& c, const std::string& table) {
  std::vector<std::string> out;
  auto r = c.for_each("SELECT * FROM " + table + " ORDER BY id", [&](const db::Row& row) {
    sqlite3_stmt* st = row.raw();
    std::string line;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const unsigned char* v = sqlite3_column_text(st, i);
      line += std::to_string(sqlite3_column_type(st, i)) + ":" +
              (v ? reinterpret_cast<const char*>(v) : "") + "|";
    }
    out.push_back(line);
  });
  EXPECT_TRUE(r) << table << ": " << (r ? "" : r.error().text);
  return out;
}

}  // namespace morva::testing
