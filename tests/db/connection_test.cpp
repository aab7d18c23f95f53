// Data folder, connection settings, error texts, statement cache, units of work.
#include "db/connection.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "db/schema.hpp"

using namespace morva;
namespace fs = std::filesystem;

namespace {

// A fresh temporary data folder, used as the override for the test's life.
class DataDir : public ::testing::Test {
 protected:
  // mkdtemp writes the final name into its argument, so the template must be a writable array. The
  // override has to be in place before a test asks for a path or a connection, or the test would
  // work in the user's own data folder. A fatal failure here makes gtest skip the test body.
  void SetUp() override {
    char tmpl[] = "/tmp/morva-db-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    db::set_data_dir(dir_);
  }
  // The override outlives the fixture object, so it is cleared before the folder it names goes
  // away. The error_code overload keeps a failed removal from throwing.
  void TearDown() override {
    db::set_data_dir({});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Built by hand rather than through database_path, which would also create the folder.
  std::string db_file() const { return (dir_ / "morva" / "morva.db").string(); }

  static std::string pragma_text(db::Connection& c, const std::string& name) {
    return c
        .query_one("PRAGMA " + name,
                   [](const db::Row& r) {
                     // NULL is tested first because sqlite3_column_text returns a null pointer for
                     // it, and std::string cannot be built from one.
                     return r.is_null(0) ? std::string("null")
                                         : std::string(reinterpret_cast<const char*>(
                                               sqlite3_column_text(r.raw(), 0)));
                   })
        .value();
  }

  fs::path dir_;
};

// Saves and restores one environment variable.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    // The value is copied, since a later setenv may invalidate the pointer getenv returned. An
    // unset variable leaves old_ empty, which the destructor tells apart from one set to an empty
    // string.
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Borrowed, not copied, so the name must outlive the guard; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

// --- location -----------------------------------------------------------------

TEST_F(DataDir, DataFolderRules) {
  // Both guards must exist before the first setenv, so that they record the values from outside
  // the test. The override set by SetUp is then cleared, as it would hide both variables.
  EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
  db::set_data_dir({});

  setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
  EXPECT_EQ(db::database_path(), dir_ / "xdg" / "morva" / "morva.db");
  EXPECT_TRUE(fs::is_directory(dir_ / "xdg" / "morva"));  // created with its parents

  unsetenv("XDG_DATA_HOME");
  // HOME counts once XDG_DATA_HOME is unset, and this route adds .local/share before the morva
  // folder.
  setenv("HOME", (dir_ / "home").c_str(), 1);
  EXPECT_EQ(db::database_path(), dir_ / "home" / ".local" / "share" / "morva" / "morva.db");
  EXPECT_TRUE(fs::is_directory(dir_ / "home" / ".local" / "share" / "morva"));

  setenv("XDG_DATA_HOME", "", 1);  // empty counts as unset
  EXPECT_EQ(db::database_path(), dir_ / "home" / ".local" / "share" / "morva" / "morva.db");

  // Neither: the folder morva under the current directory.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  // The working directory belongs to the whole process, so it is saved here and put back before
  // later tests run and before TearDown deletes the folder.
  auto cwd = fs::current_path();
  fs::create_directories(dir_ / "cwd");
  fs::current_path(dir_ / "cwd");
  // This answer is relative, so it names the right file just as long as the working directory
  // stays the same.
  EXPECT_EQ(db::database_path(), fs::path(".") / "morva" / "morva.db");
  EXPECT_TRUE(fs::is_directory(dir_ / "cwd" / "morva"));
  fs::current_path(cwd);

  // The override wins over everything.
  setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
  // XDG_DATA_HOME is set again just before this, so the override has a competing value to win
  // over.
  db::set_data_dir(dir_ / "override");
  EXPECT_EQ(db::database_path(), dir_ / "override" / "morva" / "morva.db");
  EXPECT_TRUE(fs::is_directory(dir_ / "override" / "morva"));
}

// --- settings -----------------------------------------------------------------

TEST_F(DataDir, CommandConnectionRunsThePragmaBatch) {
  auto c = db::open_connection();
  ASSERT_TRUE(c.has_value()) << c.error().text;
  EXPECT_TRUE(fs::exists(db_file()));
  EXPECT_EQ(pragma_text(*c, "journal_mode"), "wal");
  // SQLite answers modes as numbers: synchronous 1 is NORMAL and temp_store 2 is MEMORY. A
  // negative cache_size counts KiB instead of pages, so -32000 is about 32 MB whatever the page
  // size. The busy timeout is in milliseconds.
  EXPECT_EQ(pragma_text(*c, "synchronous"), "1");
  EXPECT_EQ(pragma_text(*c, "cache_size"), "-32000");
  EXPECT_EQ(pragma_text(*c, "temp_store"), "2");
  EXPECT_EQ(pragma_text(*c, "mmap_size"), "0");
  EXPECT_EQ(pragma_text(*c, "busy_timeout"), "5000");
  EXPECT_EQ(pragma_text(*c, "foreign_keys"), "1");
}

TEST_F(DataDir, StartupConnectionKeepsLibraryDefaultsButWalAndForeignKeys) {
  // What this SQLite gives a bare connection.
  sqlite3* raw = nullptr;
  // The defaults depend on how the linked SQLite was built, so they are measured on a bare handle
  // instead of being written down as numbers.
  ASSERT_EQ(sqlite3_open((dir_ / "defaults.db").c_str(), &raw), SQLITE_OK);
  db::Connection bare(raw);
  // The bare database goes to WAL as well, because a build may have a separate default synchronous
  // level for that mode and the comparison below would then be uneven.
  ASSERT_TRUE(bare.batch("PRAGMA journal_mode=WAL;").has_value());

  // database_path also creates the folder, which SQLite itself would not do when opening the file.
  auto c = db::Connection::open_path(db::database_path().string());
  ASSERT_TRUE(c.has_value()) << c.error().text;
  EXPECT_EQ(pragma_text(*c, "foreign_keys"), "1");  // on from the moment it opens
  EXPECT_EQ(pragma_text(*c, "busy_timeout"), "5000");
  // foreign_keys is read again after this call to show that setting up the schema did not switch
  // it off.
  ASSERT_TRUE(db::initialize_database(*c).has_value());
  EXPECT_EQ(pragma_text(*c, "journal_mode"), "wal");
  EXPECT_EQ(pragma_text(*c, "foreign_keys"), "1");
  for (const char* p : {"synchronous", "cache_size", "temp_store", "mmap_size"})
    EXPECT_EQ(pragma_text(*c, p), pragma_text(bare, p)) << p;
  EXPECT_NE(pragma_text(*c, "cache_size"), "-32000");
}

// A closed command connection is taken again by the thread's next open, warm,
// while the path names the same file; a unit of work it was left with is gone.
TEST_F(DataDir, CommandConnectionIsTakenAgainForTheSameFileOnly) {
  // Kept for comparing addresses: an equal handle later means the same SQLite connection was
  // handed out again rather than a new one opened.
  sqlite3* first = nullptr;
  {
    auto c = db::open_connection().value();
    first = c.handle();
    // The table is created before BEGIN and so is committed by itself. The insert is left inside
    // an open transaction, and closing the connection has to get rid of it.
    ASSERT_TRUE(c.batch("CREATE TABLE w (x INTEGER PRIMARY KEY); BEGIN; INSERT INTO w VALUES (1);")
                    .has_value());
  }
  // Takes the connection as a parameter because the blocks below open their own.
  auto count = [](db::Connection& c) {
    return c.query_one("SELECT count(*) FROM w", [](const db::Row& r) { return r.i64(0); }).value();
  };
  {
    auto c = db::open_connection().value();
    EXPECT_EQ(c.handle(), first);
    EXPECT_FALSE(c.in_transaction());
    EXPECT_EQ(count(c), 0);
    // Two at once: the second is a connection of its own.
    auto other = db::open_connection().value();
    EXPECT_NE(other.handle(), first);
    ASSERT_TRUE(other.execute("INSERT INTO w VALUES (2)").has_value());
    // c sees the row written through the other connection, so both are on the same file. A count
    // of 1 also shows that the abandoned row did not come back.
    EXPECT_EQ(count(c), 1);
  }

  // The same path naming a new file: a new connection, on the new file.
  fs::remove(db_file());
  fs::remove(db_file() + "-wal");
  fs::remove(db_file() + "-shm");
  {
    auto c = db::open_connection().value();
    // Looking the name up in sqlite_master works on an empty database, where selecting from w
    // itself would be an error.
    auto tables = c.query_one("SELECT count(*) FROM sqlite_master WHERE name = 'w'",
                              [](const db::Row& r) { return r.i64(0); });
    ASSERT_TRUE(tables.has_value()) << tables.error().text;
    EXPECT_EQ(*tables, 0);
  }

  // Another data folder: a connection on that folder's file.
  const fs::path elsewhere = dir_ / "elsewhere";
  // This folder lies under the fixture's own, so TearDown removes it as well.
  db::set_data_dir(elsewhere);
  {
    auto c = db::open_connection().value();
    // Asks SQLite which file it has open instead of trusting the path that was requested.
    // canonical resolves links on the expected side, to match the full path SQLite reports.
    EXPECT_EQ(fs::path(sqlite3_db_filename(c.handle(), "main")),
              fs::canonical(elsewhere / "morva" / "morva.db"));
  }
}

// A commit that fills the log answers at once; the log is copied back into
// the file by the checkpoint thread soon after.
TEST_F(DataDir, FullLogIsCopiedBackAfterTheCommit) {
  auto c = db::open_connection().value();
  ASSERT_TRUE(c.batch("CREATE TABLE big (x BLOB)").has_value());
  // Measures the main file alone. In WAL mode a commit lands in the -wal file first, so growth
  // here means the log has been copied back.
  const auto before = fs::file_size(db_file());
  // A single statement, hence a single commit: 1500 rows of 3000 random bytes make 4,500,000
  // bytes, comfortably above the 4,000,000 of growth the loop looks for.
  ASSERT_TRUE(c.batch("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                      "1500) INSERT INTO big SELECT randomblob(3000) FROM n")
                  .has_value());
  bool copied = false;
  // Polls because the copy happens on another thread at no fixed moment: up to 100 rounds of 50
  // ms, about 5 seconds, ending as soon as the file has grown. The connection stays open
  // meanwhile, since SQLite also checkpoints when the last connection closes and that would blur
  // the result.
  for (int i = 0; i < 100 && !copied; ++i) {
    copied = fs::file_size(db_file()) > before + 4'000'000;
    if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(copied) << fs::file_size(db_file());
}

// --- error texts ------------------------------------------------------------------

TEST_F(DataDir, ErrorTexts) {
  auto opened = db::open_connection();
  ASSERT_TRUE(opened.has_value());
  auto& c = *opened;
  // Row a has a NULL name and an amount beyond 32 bits. Casting a blob to TEXT keeps its bytes,
  // which plants malformed UTF-8 in the other notes: 41 FF 42 has an impossible byte at index 1,
  // 41 E2 82 ends inside a three-byte sequence, and E2 41 42 has a lead byte with no continuation
  // after it.
  ASSERT_TRUE(c.batch(R"(
    CREATE TABLE t (id TEXT PRIMARY KEY, name TEXT, amount INTEGER, note TEXT);
    INSERT INTO t VALUES ('a', NULL, 3000000000, 'ok');
    INSERT INTO t VALUES ('b', 'Bruno', 7, CAST(x'41FF42' AS TEXT));
    INSERT INTO t VALUES ('c', 'Carla', 8, CAST(x'41E282' AS TEXT));
    INSERT INTO t VALUES ('d', 'Davi', 9, CAST(x'E24142' AS TEXT));
  )")
                  .has_value());

  // These readers all take column 0, so most messages below carry index 0, and the column name or
  // alias varies with the query.
  auto text_of = [](const db::Row& r) { return r.text(0); };
  auto i64_of = [](const db::Row& r) { return r.i64(0); };
  auto i32_of = [](const db::Row& r) { return r.i32(0); };
  auto f64_of = [](const db::Row& r) { return r.f64(0); };

  struct Case {
    const char* what;
    // Deferred so that the statement runs inside the loop below, on the shared connection captured
    // by reference.
    std::function<Error()> run;
    std::string text;
  } cases[] = {
      {"NULL where a text is required",
       [&] { return c.query_one("SELECT name FROM t WHERE id = ?1", text_of, "a").error(); },
       "Invalid column type Null at index: 0, name: name"},
      {"NULL where an integer is required",
       [&] {
         // Reads column 1, which shows that the message follows the index asked for and names that
         // column, not the first.
         return c
             .query_one("SELECT amount, name FROM t WHERE id = 'a'",
                        [](const db::Row& r) { return r.i64(1); })
             .error();
       },
       "Invalid column type Null at index: 1, name: name"},
      {"text read as an integer",
       [&] { return c.query_one("SELECT name AS label FROM t WHERE id = 'b'", i64_of).error(); },
       "Invalid column type Text at index: 0, name: label"},
      {"integer read as text",
       [&] { return c.query_one("SELECT amount FROM t WHERE id = 'b'", text_of).error(); },
       "Invalid column type Integer at index: 0, name: amount"},
      {"real read as an integer", [&] { return c.query_one("SELECT 1.5 AS x", i64_of).error(); },
       "Invalid column type Real at index: 0, name: x"},
      {"blob read as text", [&] { return c.query_one("SELECT x'00' AS b", text_of).error(); },
       "Invalid column type Blob at index: 0, name: b"},
      {"text read as a real", [&] { return c.query_one("SELECT 'x' AS v", f64_of).error(); },
       "Invalid column type Text at index: 0, name: v"},
      {"i32 out of range",
       [&] { return c.query_one("SELECT amount FROM t WHERE id = 'a'", i32_of).error(); },
       "Integer 3000000000 out of range at index 0"},
      {"negative i32 out of range",
       [&] { return c.query_one("SELECT -2147483649", i32_of).error(); },
       "Integer -2147483649 out of range at index 0"},
      {"invalid UTF-8 text",
       [&] { return c.query_one("SELECT note FROM t WHERE id = 'b'", text_of).error(); },
       "Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index "
       "1"},
      {"truncated UTF-8 text",
       [&] { return c.query_one("SELECT note FROM t WHERE id = 'c'", text_of).error(); },
       "Conversion error from type Text at index: 0, incomplete utf-8 byte sequence from index 1"},
      {"broken UTF-8 sequence",
       [&] { return c.query_one("SELECT note FROM t WHERE id = 'd'", text_of).error(); },
       "Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index "
       "0"},
      {"too few parameters",
       [&] {
         // One value for two placeholders. The count is checked because SQLite itself would run
         // the query with the unbound ?2 as NULL and simply find nothing.
         return c.query_one("SELECT name FROM t WHERE id = ?1 AND amount = ?2", text_of, "a")
             .error();
       },
       "Wrong number of parameters passed to query. Got 1, needed 2"},
      {"too many parameters",
       [&] { return c.execute("DELETE FROM t WHERE id = ?1", "a", 5).error(); },
       "Wrong number of parameters passed to query. Got 2, needed 1"},
      {"execute returning rows", [&] { return c.execute("SELECT id FROM t").error(); },
       "Execute returned results - did you mean to call query?"},
      {"no row",
       [&] { return c.query_one("SELECT name FROM t WHERE id = ?1", text_of, "nope").error(); },
       "Query returned no rows"},
      {"SQLite's own message", [&] { return c.execute("DELETE FROM missing").error(); },
       "no such table: missing"},
      {"constraint", [&] { return c.execute("INSERT INTO t (id) VALUES ('a')").error(); },
       "UNIQUE constraint failed: t.id"},
  };
  // EXPECT lets the remaining cases run after a mismatch. Row a is read again further down, so it
  // has to survive the DELETE and the INSERT that fail here.
  for (const auto& k : cases) EXPECT_EQ(k.run().text, k.text) << k.what;

  // Only "no row" is flagged as such.
  EXPECT_TRUE(c.query_one("SELECT 1 WHERE 0", i64_of).error().no_rows);
  EXPECT_FALSE(c.query_one("SELECT 'x'", i64_of).error().no_rows);
  auto sqlite_err = c.execute("INSERT INTO t (id) VALUES ('a')").error();
  // The primary code covers constraint failures in general; the extended one tells a primary key
  // clash from a plain UNIQUE clash, although SQLite's text says UNIQUE for both.
  EXPECT_EQ(sqlite_err.sqlite_code, SQLITE_CONSTRAINT);
  EXPECT_EQ(sqlite_err.sqlite_extended, SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_EQ(db::sqlite_error_text(sqlite_err), "UNIQUE constraint failed: t.id");

  // Valid reads and optional columns.
  EXPECT_EQ(c.query_one("SELECT note FROM t WHERE id = 'a'", text_of).value(), "ok");
  // Two different ways to nullopt: here no row matches, while in the next check the row exists and
  // its column is NULL.
  EXPECT_EQ(c.query_opt("SELECT name FROM t WHERE id = 'zz'", text_of).value(), std::nullopt);
  EXPECT_EQ(c.query_one("SELECT name FROM t WHERE id = 'a'",
                        [](const db::Row& r) { return r.opt_text(0); })
                .value(),
            std::nullopt);
  // An integer column widens to a real, 7 to 7.0, whereas the reverse read of 1.5 as an integer is
  // refused in the cases above.
  EXPECT_EQ(c.query_one("SELECT 7", f64_of).value(), 7.0);
  // A stored 2 reads as true, so the test is not for exactly 1.
  EXPECT_TRUE(c.query_one("SELECT 2", [](const db::Row& r) { return r.boolean(0); }).value());
}

TEST_F(DataDir, ParametersBindEveryKind) {
  auto c = db::open_connection().value();
  // Column x has no declared type, so SQLite keeps each value in the storage class it was bound
  // with. A declared type could convert the value and hide a wrong binding.
  ASSERT_TRUE(c.batch("CREATE TABLE v (k TEXT, x)").has_value());
  std::optional<std::string> none;
  std::optional<int64_t> some = 42;
  std::string s = "texto";
  std::string_view empty_view;  // no data pointer: still an empty text, not NULL
  ASSERT_EQ(c.execute("INSERT INTO v VALUES (?1, ?2)", "str", s).value(), 1);
  ASSERT_TRUE(c.execute("INSERT INTO v VALUES (?1, ?2)", "cstr", "abc").has_value());
  // Outside the 32-bit range, so a binding narrowed to int would store a different number.
  ASSERT_TRUE(
      c.execute("INSERT INTO v VALUES (?1, ?2)", "i64", int64_t(-9'000'000'000)).has_value());
  ASSERT_TRUE(c.execute("INSERT INTO v VALUES (?1, ?2)", "int", 7).has_value());
  ASSERT_TRUE(c.execute("INSERT INTO v VALUES (?1, ?2)", "dbl", 2.5).has_value());
  ASSERT_TRUE(c.execute("INSERT INTO v VALUES (?1, ?2)", "bool", true).has_value());
  ASSERT_TRUE(c.execute("INSERT INTO v VALUES (?1, ?2)", "none", none).has_value());
  ASSERT_TRUE(c.execute("INSERT INTO v VALUES (?1, ?2)", "some", some).has_value());
  ASSERT_TRUE(c.execute("INSERT INTO v VALUES (?1, ?2)", "null", nullptr).has_value());
  ASSERT_TRUE(c.execute("INSERT INTO v VALUES (?1, ?2)", "empty", empty_view).has_value());
  // typeof shows the storage class and quote the SQL literal, both as text, so NULL and an empty
  // string stay distinguishable. Ordering by rowid gives the rows back in the order they were
  // inserted.
  auto rows =
      c.query_all("SELECT k, typeof(x), quote(x) FROM v ORDER BY rowid", [](const db::Row& r) {
         return r.text(0) + " " + r.text(1) + " " + r.text(2);
       }).value();
  // A bool is stored as integer 1, and an optional binds as its content or as NULL.
  std::vector<std::string> want = {"str text 'texto'", "cstr text 'abc'", "i64 integer -9000000000",
                                   "int integer 7",    "dbl real 2.5",    "bool integer 1",
                                   "none null NULL",   "some integer 42", "null null NULL",
                                   "empty text ''"};
  EXPECT_EQ(rows, want);
}

TEST_F(DataDir, CannotOpenNamesThePath) {
  // A file where the folder morva should be.
  fs::path parent = dir_ / "blocked";
  fs::create_directories(parent);
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before database_path tries to create a folder of the same name.
  std::ofstream(parent / "morva") << "not a folder";
  db::set_data_dir(parent);
  auto path = db::database_path();  // still answers, silently
  EXPECT_EQ(path, parent / "morva" / "morva.db");
  auto c = db::open_connection();
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().text, "unable to open database file: " + path.string());
  EXPECT_EQ(c.error().sqlite_code, SQLITE_CANTOPEN);

  // The startup route must report the same text as the command route above, path included.
  auto startup = db::Connection::open_path(path.string());
  ASSERT_FALSE(startup.has_value());
  EXPECT_EQ(startup.error().text, "unable to open database file: " + path.string());

  // The explicit length of 3 keeps the embedded nul in the string. SQLite takes a nul-terminated
  // path, so without a check it would see just "a" and open a different file.
  auto nul = db::Connection::open_path(std::string("a\0b", 3));
  ASSERT_FALSE(nul.has_value());
  EXPECT_TRUE(nul.error().text.starts_with("nul byte found in provided data")) << nul.error().text;
}

TEST_F(DataDir, CollectorsDiscardPartialRowsOnError) {
  auto c = db::open_connection().value();
  // In p the third value by key is text among integers, and in q the second value is NULL, so the
  // collectors meet at least one good row before failing.
  ASSERT_TRUE(c.batch(R"(
    CREATE TABLE p (k TEXT, v);
    INSERT INTO p VALUES ('a', 1), ('b', 2), ('c', 'três'), ('d', 4);
    CREATE TABLE q (k TEXT, v TEXT);
    INSERT INTO q VALUES ('a', 'x'), ('b', NULL);
  )")
                  .has_value());

  // Rows a and b convert, then c fails, and the caller gets the error instead of a list of two.
  // The message uses the alias valor, not the column's own name.
  auto ints = db::collect_text_integer_rows(c, "SELECT k, v AS valor FROM p ORDER BY k");
  ASSERT_FALSE(ints.has_value());
  EXPECT_EQ(ints.error().text, "Invalid column type Text at index: 1, name: valor");

  // With 'c' bound to ?1 the query stops short of the bad row, so the same table now gives its
  // first two pairs.
  auto first_two =
      db::collect_text_integer_rows(c, "SELECT k, v FROM p WHERE k < ?1 ORDER BY k", "c");
  ASSERT_TRUE(first_two.has_value());
  EXPECT_EQ(*first_two, (std::vector<std::pair<std::string, int64_t>>{{"a", 1}, {"b", 2}}));

  auto pairs = db::collect_text_pair_rows(c, "SELECT k, v FROM q ORDER BY k");
  ASSERT_FALSE(pairs.has_value());
  EXPECT_EQ(pairs.error().text, "Invalid column type Null at index: 1, name: v");

  // Fails on the very first row, because the value 1 is an integer and no conversion to text is
  // made.
  auto texts = db::collect_text_rows(c, "SELECT v FROM p ORDER BY k");
  ASSERT_FALSE(texts.has_value());
  EXPECT_EQ(texts.error().text, "Invalid column type Integer at index: 0, name: v");
  // Values bind in the order given, 2 to ?1 and 4 to ?2, which picks rows b and d.
  EXPECT_EQ(
      db::collect_text_rows(c, "SELECT k FROM p WHERE v = ?1 OR v = ?2 ORDER BY k", 2, 4).value(),
      (std::vector<std::string>{"b", "d"}));

  // A step failure mid-way discards the rows too.
  auto step_fail = c.query_all(
      "SELECT CASE WHEN k = 'c' THEN abs(-9223372036854775807 - 1) ELSE 1 END FROM p "
      "ORDER BY k",
      [](const db::Row& r) { return r.i64(0); });
  // The smallest 64-bit integer has no positive counterpart, so SQLite's abs raises this error
  // while stepping to row c, after two rows were already read.
  ASSERT_FALSE(step_fail.has_value());
  EXPECT_EQ(step_fail.error().text, "integer overflow");
}

TEST_F(DataDir, LockedDatabaseAnswersSqlitesOwnText) {
  auto holder = db::open_connection().value();
  auto waiter = db::open_connection().value();
  ASSERT_TRUE(holder.batch("CREATE TABLE w (x)").has_value());
  // BEGIN IMMEDIATE takes the write lock at once and holds it until the COMMIT at the end of the
  // test.
  ASSERT_TRUE(holder.batch("BEGIN IMMEDIATE; INSERT INTO w VALUES (1);").has_value());
  // The normal setting is confirmed before the next statement shortens it.
  ASSERT_EQ(pragma_text(waiter, "busy_timeout"), "5000");
  // Shorter wait on this test connection only, to keep the test quick.
  ASSERT_TRUE(waiter.batch("PRAGMA busy_timeout=300").has_value());
  // A steady clock cannot jump the way wall time can, so the measured wait is reliable.
  auto started = std::chrono::steady_clock::now();
  auto r = waiter.execute("INSERT INTO w VALUES (2)");
  auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "database is locked");
  EXPECT_EQ(r.error().sqlite_code, SQLITE_BUSY);
  // Proves that the insert waited before giving up. The bound sits a little under the 300 ms
  // timeout to leave room for timing differences.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  // WAL lets the reader go on beside the writer.
  EXPECT_EQ(
      waiter.query_one("SELECT count(*) FROM w", [](const db::Row& r) { return r.i64(0); }).value(),
      0);
  // The reader above counted 0 because the holder's row was not committed yet. Once the lock is
  // released, the connection that was refused can write without being reopened.
  ASSERT_TRUE(holder.batch("COMMIT").has_value());
  EXPECT_TRUE(waiter.execute("INSERT INTO w VALUES (2)").has_value());
}

// --- statement cache --------------------------------------------------------------

TEST_F(DataDir, StatementCacheKeepsSixteenLeastRecentlyUsedOut) {
  auto c = db::open_connection().value();
  // Each number gives a different SQL text and so a cache entry of its own, and the returned value
  // shows that the matching statement ran.
  auto sql = [](int i) { return "SELECT " + std::to_string(i); };
  auto one = [](const db::Row& r) { return r.i64(0); };
  // Opening a connection may already have prepared statements, so the checks count from this base.
  // The counter grows with each preparation and does not fall on eviction.
  int base = c.prepared_count();
  for (int i = 0; i < 16; ++i) ASSERT_EQ(c.query_one(sql(i), one).value(), i);
  EXPECT_EQ(c.prepared_count(), base + 16);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(c.query_one(sql(i), one).has_value());
  EXPECT_EQ(c.prepared_count(), base + 16);  // all served from the cache

  // Touch 0 so that 1 becomes the least recently used, then add a 17th.
  ASSERT_TRUE(c.query_one(sql(0), one).has_value());
  ASSERT_TRUE(c.query_one(sql(16), one).has_value());
  // Asking for 0 was a cache hit and asking for 16 a miss, hence one preparation more than before.
  EXPECT_EQ(c.prepared_count(), base + 17);
  ASSERT_TRUE(c.query_one(sql(0), one).has_value());
  EXPECT_EQ(c.prepared_count(), base + 17);  // 0 stayed
  // Under the same rule, bringing 1 back pushes out 2, which is by now the least recently used.
  ASSERT_TRUE(c.query_one(sql(1), one).has_value());
  EXPECT_EQ(c.prepared_count(), base + 18);  // 1 was evicted

  // A statement still in use is not handed out twice: a nested identical query works.
  auto nested = c.query_all("SELECT 5 UNION ALL SELECT 6", [&](const db::Row& r) {
    // The inner query runs while the outer one is still between rows. It takes the first row, 5,
    // both times, giving 5*10+5 = 55 and 6*10+5 = 65. If both shared one statement, the inner run
    // would reset the outer one.
    return r.i64(0) * 10 + c.query_one("SELECT 5 UNION ALL SELECT 6", one).value();
  });
  EXPECT_EQ(nested.value(), (std::vector<int64_t>{55, 65}));

  // Another connection prepares its own.
  auto other = db::open_connection().value();
  int other_base = other.prepared_count();
  ASSERT_TRUE(other.query_one(sql(0), one).has_value());
  EXPECT_EQ(other.prepared_count(), other_base + 1);
}

// --- units of work --------------------------------------------------------------------

TEST_F(DataDir, TransactionCommitsExplicitlyAndRollsBackOtherwise) {
  auto c = db::open_connection().value();
  ASSERT_TRUE(c.batch("CREATE TABLE u (x INTEGER PRIMARY KEY)").has_value());
  auto count = [&] {
    return c.query_one("SELECT count(*) FROM u", [](const db::Row& r) { return r.i64(0); }).value();
  };
  {
    // tx leaves the scope without a commit, and that alone must roll the insert back.
    auto tx = db::Transaction::begin(c).value();
    ASSERT_TRUE(c.in_transaction());
    ASSERT_TRUE(c.execute("INSERT INTO u VALUES (1)").has_value());
  }
  EXPECT_FALSE(c.in_transaction());
  EXPECT_EQ(count(), 0);

  // The return type is spelled out because the macros return an error from the enclosing function.
  // When the second insert fails, commit is not reached, and tx is destroyed on the way out, which
  // undoes the first insert while the constraint's text is kept.
  auto failing = [&]() -> Result<void> {
    auto tx = MORVA_TRY(db::Transaction::begin(c));
    MORVA_CHECK(c.execute("INSERT INTO u VALUES (2)"));
    MORVA_CHECK(c.execute("INSERT INTO u VALUES (2)"));  // fails: the first insert goes too
    return tx.commit();
  };
  EXPECT_EQ(failing().error().text, "UNIQUE constraint failed: u.x");
  EXPECT_FALSE(c.in_transaction());
  EXPECT_EQ(count(), 0);

  {
    auto tx = db::Transaction::begin(c).value();
    ASSERT_TRUE(c.execute("INSERT INTO u VALUES (3)").has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  // Row 3 outlives the destruction of its transaction object, so ending the scope after a commit
  // undoes nothing. The count of 1 also confirms that rows 1 and 2 are gone.
  EXPECT_EQ(count(), 1);
}

// A unit that reads before it writes takes the lock when it begins, so a
// writer elsewhere makes it wait (busy timeout) rather than fail the upgrade.
TEST_F(DataDir, UnitOfWorkWaitsForTheWriteLockWhenItBegins) {
  auto holder = db::open_connection().value();
  auto waiter = db::open_connection().value();
  ASSERT_TRUE(holder.batch("CREATE TABLE v (x INTEGER PRIMARY KEY)").has_value());
  // The waiter reads the empty table before the other side writes, so the unit below has an older
  // state it must not fall back on.
  ASSERT_TRUE(waiter.query_one("SELECT count(*) FROM v", [](const db::Row& r) { return r.i64(0); })
                  .has_value());
  ASSERT_TRUE(holder.batch("BEGIN IMMEDIATE; INSERT INTO v VALUES (1);").has_value());
  // Each connection is used by one thread at a time: the helper has the holder while the main
  // thread works with the waiter.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(holder.batch("COMMIT").has_value());
  });
  auto started = std::chrono::steady_clock::now();
  // Called on the spot; the lambda gives the macros a function to return from, so an error ends
  // the unit and not the test.
  auto unit = [&]() -> Result<int64_t> {
    auto tx = MORVA_TRY(db::Transaction::begin(waiter));
    auto n = MORVA_TRY(
        waiter.query_one("SELECT count(*) FROM v", [](const db::Row& r) { return r.i64(0); }));
    // After waiting, n is 1 and the new row is 2. Had the count been taken before the other
    // commit, n would be 0 and inserting 1 would clash with the primary key.
    MORVA_CHECK(waiter.execute("INSERT INTO v VALUES (?1)", n + 1));
    MORVA_CHECK(tx.commit());
    return n;
  }();
  auto waited = std::chrono::steady_clock::now() - started;
  // Joined before the ASSERT below, since returning from the test with a joinable std::thread
  // would terminate the program.
  release.join();
  ASSERT_TRUE(unit.has_value()) << unit.error().text;
  EXPECT_EQ(*unit, 1);  // it read after the other writer's commit
  // The lock is held for about 300 ms after the thread starts, far within the 5000 ms busy
  // timeout, so the unit waits and then succeeds.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
}

TEST_F(DataDir, ForeignKeysAreEnforced) {
  auto c = db::open_connection().value();
  ASSERT_TRUE(c.batch("CREATE TABLE a (id TEXT PRIMARY KEY); "
                      "CREATE TABLE b (id TEXT, a_id TEXT REFERENCES a(id));")
                  .has_value());
  // Table a is empty, so the reference has no parent row. SQLite normally leaves enforcement off
  // for a new connection, which makes this failure depend on the settings applied by
  // open_connection.
  auto r = c.execute("INSERT INTO b VALUES ('1', 'missing')");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "FOREIGN KEY constraint failed");
}
