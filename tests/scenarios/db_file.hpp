#pragma once
// SQL run straight on a data folder's database file between morva-exec runs,
// as another tool would.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace morva::testing {

// The rows as "a|b|c" lines, NULL spelled out.
inline std::vector<std::string> file_sql(const std::filesystem::path& dir,
                                         const std::string& text) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  EXPECT_EQ(sqlite3_open((dir / "morva" / "morva.db").c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  auto collect = [](void* o, int n, char** values, char**) {
    std::string line;
    for (int i = 0; i < n; ++i)
      line += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
    static_cast<std::vector<std::string>*>(o)->push_back(line);
    return 0;
  };
  EXPECT_EQ(sqlite3_exec(db, text.c_str(), collect, &out, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
  return out;
}

}  // namespace morva::testing
