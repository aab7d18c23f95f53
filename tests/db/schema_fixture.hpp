#pragma once
// Shared helpers for the schema tests: a temp folder with a database file,
// a fixed clock, and readers that describe the schema and rows as text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/schema.hpp"
#include "support/clock.hpp"

namespace morva::testing_db {

inline constexpr const char* kFixedNow = "2026-03-15T12:00:00Z";

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "morva-schema-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "morva.db").string();
    clock::set_start(*clock::parse_rfc3339(kFixedNow));
  }
  void TearDown() override {
    clock::reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  db::Connection open() {
    auto c = db::Connection::open_path(path_);
    if (!c) {
      ADD_FAILURE() << c.error().text;
      std::abort();
    }
    return std::move(*c);
  }

  // Writes an older file shape (or any setup) with a plain connection.
  void run_sql(const std::string& sql) {
    auto c = open();
    auto r = c.batch(sql);
    ASSERT_TRUE(r.has_value()) << r.error().text;
  }

  // Runs start-up's schema step on a fresh connection; returns its stderr.
  std::string initialize(Result<void>* out = nullptr) {
    auto c = open();
    ::testing::internal::CaptureStderr();
    auto r = db::initialize_database(c);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (out) {
      *out = r;
    } else {
      EXPECT_TRUE(r.has_value()) << r.error().text;
    }
    return err;
  }

  std::filesystem::path dir_;
  std::string path_;
};

inline const std::string kOkLine = "[migration I] OK: all cards have credit_card_account_id set\n";

// "name TYPE [NOT NULL] [DEFAULT x] [PK]" for each column, in table order.
inline std::vector<std::string> columns_of(db::Connection& c, const std::string& table) {
  auto rows = c.query_all(
      "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)",
      [](const db::Row& r) {
        std::string s = r.text(0) + " " + r.text(1);
        if (r.i64(2)) s += " NOT NULL";
        if (!r.is_null(3)) s += " DEFAULT " + r.text(3);
        if (r.i64(4)) s += " PK";
        return s;
      },
      table);
  EXPECT_TRUE(rows.has_value());
  return rows ? *rows : std::vector<std::string>{};
}

// "from -> table(to) ON DELETE action", sorted.
inline std::multiset<std::string> foreign_keys_of(db::Connection& c, const std::string& table) {
  std::multiset<std::string> out;
  auto r = c.for_each(
      "SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?1)",
      [&](const db::Row& r) {
        out.insert(r.text(0) + " -> " + r.text(1) + "(" + r.text(2) + ") ON DELETE " + r.text(3));
      },
      table);
  EXPECT_TRUE(r.has_value());
  return out;
}

inline std::vector<std::string> table_names(db::Connection& c) {
  auto r = c.query_all("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                       [](const db::Row& r) { return r.text(0); });
  EXPECT_TRUE(r.has_value());
  return r ? *r : std::vector<std::string>{};
}

// "name ON table(col, ...)" for every index that is not SQLite's own.
inline std::set<std::string> indexes_of(db::Connection& c) {
  std::set<std::string> out;
  auto names = c.query_all(
      "SELECT name, tbl_name FROM sqlite_master WHERE type='index' AND name NOT LIKE "
      "'sqlite_autoindex%'",
      [](const db::Row& r) {
        return std::pair{r.text(0), r.text(1)};
      });
  EXPECT_TRUE(names.has_value());
  if (!names) return out;
  for (const auto& [name, table] : *names) {
    auto cols = c.query_all(
        "SELECT name FROM pragma_index_info(?1) ORDER BY seqno",
        [](const db::Row& r) { return r.text(0); }, name);
    std::string s = name + " ON " + table + "(";
    for (size_t i = 0; cols && i < cols->size(); ++i) s += (i ? ", " : "") + (*cols)[i];
    out.insert(s + ")");
  }
  return out;
}

// Every row of a table as text, columns named, in rowid order.
inline std::vector<std::string> rows_of(db::Connection& c, const std::string& table) {
  std::vector<std::string> out;
  auto r = c.for_each("SELECT * FROM \"" + table + "\" ORDER BY rowid", [&](const db::Row& row) {
    sqlite3_stmt* st = row.raw();
    std::string s;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      s += sqlite3_column_name(st, i);
      s += "=";
      if (sqlite3_column_type(st, i) == SQLITE_NULL) {
        s += "NULL";
      } else {
        s += sqlite3_column_type(st, i) == SQLITE_TEXT ? "'" : "";
        s += reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        s += sqlite3_column_type(st, i) == SQLITE_TEXT ? "'" : "";
      }
      s += ";";
    }
    out.push_back(s);
  });
  EXPECT_TRUE(r.has_value()) << table;
  return out;
}

// The whole file as text: schema objects and every row of every table.
inline std::map<std::string, std::vector<std::string>> dump(db::Connection& c) {
  std::map<std::string, std::vector<std::string>> out;
  out["(schema)"] = *c.query_all(
      "SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM sqlite_master ORDER BY name",
      [](const db::Row& r) { return r.text(0); });
  for (const auto& t : table_names(c)) out[t] = rows_of(c, t);
  return out;
}

inline std::optional<std::string> text_at(db::Connection& c, const std::string& sql) {
  auto r = c.query_one(sql, [](const db::Row& r) { return r.opt_text(0); });
  EXPECT_TRUE(r.has_value()) << sql << ": " << (r ? "" : r.error().text);
  return r ? *r : std::nullopt;
}

inline int64_t int_at(db::Connection& c, const std::string& sql) {
  auto r = c.query_one(sql, [](const db::Row& r) { return r.i64(0); });
  EXPECT_TRUE(r.has_value()) << sql << ": " << (r ? "" : r.error().text);
  return r ? *r : -1;
}

// The schema a new file receives. Tables whose column order may legitimately
// differ in a migrated file are compared as sets when listed in `unordered`.
void expect_golden_schema(db::Connection& c, const std::set<std::string>& unordered = {});

}  // namespace morva::testing_db
