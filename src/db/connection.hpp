#pragma once
// SQLite connections: the shared open, the per-command pragma batch, a small
// statement cache, strictly typed column reads and RAII units of work.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "support/error.hpp"

namespace morva::db {

// --- location -------------------------------------------------------------
// Overrides the data folder (morva-exec --data-dir, tests). Empty: XDG rules.
void set_data_dir(std::filesystem::path dir);
// DATA/morva/morva.db; creates DATA/morva (ignoring failures). DATA is the
// override, else $XDG_DATA_HOME, else ~/.local/share, else ".".
std::filesystem::path database_path();

// --- errors ---------------------------------------------------------------
// The error of a failed SQLite call on `db`, worded as SQLite words it.
Error sqlite_error(sqlite3* db, int rc);
Error no_rows_error();
// The text a command returns for a database error.
inline std::string sqlite_error_text(const Error& e) {
  return e.text;
}
// Whether Row::text would accept these bytes.
bool is_valid_utf8(const unsigned char* s, size_t n);

// Thrown only inside row mappers and caught by the query helpers below, so a
// failed column read never escapes this module.
struct ColumnError {
  Error error;
};

class Row {
 public:
  explicit Row(sqlite3_stmt* st) : st_(st) {}
  std::string text(int i) const;
  std::optional<std::string> opt_text(int i) const;
  int64_t i64(int i) const;
  std::optional<int64_t> opt_i64(int i) const;
  int32_t i32(int i) const;
  std::optional<int32_t> opt_i32(int i) const;
  double f64(int i) const;    // accepts integer or real
  bool boolean(int i) const;  // integer, non-zero is true
  bool is_null(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
  sqlite3_stmt* raw() const { return st_; }

 private:
  [[noreturn]] void type_error(int i) const;
  sqlite3_stmt* st_;
};

// The mapper of a query that answers one number: its first column.
inline int64_t first_i64(const Row& r) {
  return r.i64(0);
}

// Values bound to statement parameters, in order (?1, ?2, ...).
using Null = std::nullptr_t;
class Binder;

class Connection;

// A prepared statement borrowed from a connection's cache; reset on release.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3_stmt* st, Connection* owner) : st_(st), owner_(owner) {}
  Statement(Statement&& o) noexcept : st_(o.st_), owner_(o.owner_) { o.st_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept;
  ~Statement();
  sqlite3_stmt* raw() const { return st_; }

 private:
  sqlite3_stmt* st_ = nullptr;
  Connection* owner_ = nullptr;
};

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // The shared open: read-write, create, URI names, no mutex (0x8046),
  // extended result codes, 5000 ms busy timeout, foreign keys on.
  static Result<Connection> open_path(const std::string& path);

  sqlite3* handle() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

  // Prepares through the cache (16 statements, least recently used evicted).
  Result<Statement> prepare(std::string_view sql);
  // Runs a text of statements in turn, discarding rows; stops at the first failure.
  Result<void> batch(std::string_view sql);

  // Runs one statement for its effect; fails if it returns rows. Returns changes.
  template <class... Ps>
  Result<int64_t> execute(std::string_view sql, const Ps&... ps);
  // Every row through `map` (a callable Row -> T); first error discards all.
  template <class F, class... Ps>
  auto query_all(std::string_view sql, F&& map, const Ps&... ps)
      -> Result<std::vector<std::invoke_result_t<F, const Row&>>>;
  // First row through `map`; "Query returned no rows" (no_rows set) when none.
  template <class F, class... Ps>
  auto query_one(std::string_view sql, F&& map, const Ps&... ps)
      -> Result<std::invoke_result_t<F, const Row&>>;
  // First row, or nullopt when none; other failures are errors.
  template <class F, class... Ps>
  auto query_opt(std::string_view sql, F&& map, const Ps&... ps)
      -> Result<std::optional<std::invoke_result_t<F, const Row&>>>;
  // Runs `f(const Row&)` for each row (no collection).
  template <class F, class... Ps>
  Result<void> for_each(std::string_view sql, F&& f, const Ps&... ps);

  int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
  int64_t changes() const { return sqlite3_changes64(db_); }
  bool in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }

  // Number of statements prepared (not served from the cache): for tests.
  int prepared_count() const { return prepared_; }

  // The file a command connection was opened on (device and inode), so that a
  // parked connection is taken again only for the same file.
  struct Home {
    std::string path;
    uint64_t device = 0, inode = 0;
    bool operator==(const Home&) const = default;
  };

 private:
  friend class Statement;
  friend Result<Connection> open_connection();
  friend struct ParkedConnection;
  void release(sqlite3_stmt* st);
  void close();
  // Hands the open handle, with its statements, to the thread's parking
  // place; false when it cannot be reused (a unit of work that cannot be
  // rolled back, a statement still borrowed, the place taken).
  bool park();

  struct Cached {
    std::string sql;
    sqlite3_stmt* st;
    bool in_use;
  };
  sqlite3* db_ = nullptr;
  std::list<Cached> cache_;  // front = most recently used
  int prepared_ = 0;
  std::optional<Home> home_;  // set on command connections: closing parks them

 public:
  // Internals used by the templates below.
  template <class... Ps>
  Result<Statement> prepare_bound(std::string_view sql, const Ps&... ps);
  Result<bool> step(const Statement& st);  // true when a row is ready
};

// A connection for one command on DATA/morva/morva.db: the shared open and
// the pragma batch. Closing it parks it for the calling thread's next call,
// which takes it again, warm (its page and statement caches kept), while it
// still names the same file; otherwise a new one is opened.
Result<Connection> open_connection();

// A unit of work: commits explicitly, rolls back in its destructor. Begun
// inside a caller's open transaction it is a savepoint, so units nest and a
// failed inner unit undoes only its own writes.
class Transaction {
 public:
  enum class Lock { deferred, immediate };
  // IMMEDIATE takes the write lock up front (under the busy timeout), for
  // units that read what they are about to decide on: no other writer slips
  // in between, and no read snapshot fails to upgrade half-way.
  static Result<Transaction> begin(Connection& c, Lock lock = Lock::immediate);
  static Result<Transaction> begin_immediate(Connection& c) { return begin(c, Lock::immediate); }
  Transaction(Transaction&& o) noexcept : c_(o.c_), nested_(o.nested_) { o.c_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Result<void> commit();

 private:
  Transaction(Connection* c, bool nested) : c_(c), nested_(nested) {}
  Connection* c_;
  bool nested_;
};

// --- binding ----------------------------------------------------------------
namespace detail {
int bind_one(sqlite3_stmt* st, int i, std::nullptr_t);
int bind_one(sqlite3_stmt* st, int i, long v);
int bind_one(sqlite3_stmt* st, int i, long long v);
int bind_one(sqlite3_stmt* st, int i, unsigned long v);
int bind_one(sqlite3_stmt* st, int i, int v);
int bind_one(sqlite3_stmt* st, int i, unsigned v);
int bind_one(sqlite3_stmt* st, int i, double v);
int bind_one(sqlite3_stmt* st, int i, bool v);
int bind_one(sqlite3_stmt* st, int i, std::string_view v);
int bind_one(sqlite3_stmt* st, int i, const std::string& v);
int bind_one(sqlite3_stmt* st, int i, const char* v);
template <class T>
int bind_one(sqlite3_stmt* st, int i, const std::optional<T>& v) {
  if (!v) return sqlite3_bind_null(st, i);
  return bind_one(st, i, *v);
}
Error wrong_param_count(int got, int needed);
}  // namespace detail

template <class... Ps>
Result<Statement> Connection::prepare_bound(std::string_view sql, const Ps&... ps) {
  auto st = MORVA_TRY(prepare(sql));
  int needed = sqlite3_bind_parameter_count(st.raw());
  if (needed != int(sizeof...(Ps))) return fail(detail::wrong_param_count(sizeof...(Ps), needed));
  int i = 0;
  int rc = SQLITE_OK;
  ((rc == SQLITE_OK ? (rc = detail::bind_one(st.raw(), ++i, ps)) : rc), ...);
  if (rc != SQLITE_OK) return fail(sqlite_error(db_, rc));
  return st;
}

template <class... Ps>
Result<int64_t> Connection::execute(std::string_view sql, const Ps&... ps) {
  auto st = MORVA_TRY(prepare_bound(sql, ps...));
  auto has_row = MORVA_TRY(step(st));
  if (has_row) return fail("Execute returned results - did you mean to call query?");
  return changes();
}

template <class F, class... Ps>
auto Connection::query_all(std::string_view sql, F&& map, const Ps&... ps)
    -> Result<std::vector<std::invoke_result_t<F, const Row&>>> {
  using T = std::invoke_result_t<F, const Row&>;
  auto st = MORVA_TRY(prepare_bound(sql, ps...));
  std::vector<T> out;
  Row row(st.raw());
  for (;;) {
    auto has_row = MORVA_TRY(step(st));
    if (!has_row) break;
    try {
      out.push_back(map(row));
    } catch (ColumnError& e) {
      return fail(std::move(e.error));
    }
  }
  return out;
}

template <class F, class... Ps>
auto Connection::query_opt(std::string_view sql, F&& map, const Ps&... ps)
    -> Result<std::optional<std::invoke_result_t<F, const Row&>>> {
  using T = std::invoke_result_t<F, const Row&>;
  auto st = MORVA_TRY(prepare_bound(sql, ps...));
  auto has_row = MORVA_TRY(step(st));
  if (!has_row) return std::optional<T>();
  Row row(st.raw());
  try {
    return std::optional<T>(map(row));
  } catch (ColumnError& e) {
    return fail(std::move(e.error));
  }
}

template <class F, class... Ps>
auto Connection::query_one(std::string_view sql, F&& map, const Ps&... ps)
    -> Result<std::invoke_result_t<F, const Row&>> {
  auto r = MORVA_TRY(query_opt(sql, std::forward<F>(map), ps...));
  if (!r) return fail(no_rows_error());
  return std::move(*r);
}

template <class F, class... Ps>
Result<void> Connection::for_each(std::string_view sql, F&& f, const Ps&... ps) {
  auto st = MORVA_TRY(prepare_bound(sql, ps...));
  Row row(st.raw());
  for (;;) {
    auto has_row = MORVA_TRY(step(st));
    if (!has_row) return {};
    try {
      f(row);
    } catch (ColumnError& e) {
      return fail(std::move(e.error));
    }
  }
}

// Row collectors with their fixed shapes: column 0 text, column 1 text or
// integer. The first error (step or column) discards the rows gathered so far.
template <class... Ps>
Result<std::vector<std::pair<std::string, std::string>>> collect_text_pair_rows(
    Connection& c, std::string_view sql, const Ps&... ps) {
  return c.query_all(
      sql,
      [](const Row& r) {
        return std::pair{r.text(0), r.text(1)};
      },
      ps...);
}
template <class... Ps>
Result<std::vector<std::string>> collect_text_rows(Connection& c, std::string_view sql,
                                                   const Ps&... ps) {
  return c.query_all(
      sql, [](const Row& r) { return r.text(0); }, ps...);
}
template <class... Ps>
Result<std::vector<std::pair<std::string, int64_t>>> collect_text_integer_rows(Connection& c,
                                                                               std::string_view sql,
                                                                               const Ps&... ps) {
  return c.query_all(
      sql,
      [](const Row& r) {
        return std::pair{r.text(0), r.i64(1)};
      },
      ps...);
}

}  // namespace morva::db
