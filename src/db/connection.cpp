#include "db/connection.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "support/utf8.hpp"

namespace morva::db {
namespace {

std::filesystem::path& data_dir_override() {
  static std::filesystem::path p;
  return p;
}

const char* kind_name(int t) {
  switch (t) {
    case SQLITE_NULL:
      return "Null";
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    default:
      return "Blob";
  }
}

// The first ill-formed UTF-8 sequence, worded as the stored-text errors word it.
std::optional<std::string> utf8_problem(std::string_view s) {
  const auto bad = utf8::first_problem(s);
  if (!bad) return std::nullopt;
  const std::string at = " from index " + std::to_string(bad->index);
  if (bad->sequence.kind == utf8::Sequence::Incomplete)
    return "incomplete utf-8 byte sequence" + at;
  return "invalid utf-8 sequence of " + std::to_string(bad->sequence.length) + " bytes" + at;
}

}  // namespace

void set_data_dir(std::filesystem::path dir) {
  data_dir_override() = std::move(dir);
}

std::filesystem::path database_path() {
  std::filesystem::path base;
  if (!data_dir_override().empty()) {
    base = data_dir_override();
  } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::filesystem::path(h) / ".local" / "share";
  } else {
    base = ".";
  }
  auto folder = base / "morva";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // a failure shows up as a failed open
  return folder / "morva.db";
}

Error sqlite_error(sqlite3* db, int rc) {
  Error e;
  e.sqlite_code = rc & 0xFF;
  e.sqlite_extended = rc;
  if (db) {
    e.text = sqlite3_errmsg(db);
  } else {
    e.text = "Error code " + std::to_string(rc) + ": " + sqlite3_errstr(rc);
  }
  return e;
}

Error no_rows_error() {
  Error e("Query returned no rows");
  e.no_rows = true;
  return e;
}

// --- rows --------------------------------------------------------------------

void Row::type_error(int i) const {
  const char* name = sqlite3_column_name(st_, i);
  throw ColumnError{Error(std::string("Invalid column type ") +
                          kind_name(sqlite3_column_type(st_, i)) +
                          " at index: " + std::to_string(i) + ", name: " + (name ? name : ""))};
}

bool is_valid_utf8(const unsigned char* s, size_t n) {
  return utf8::is_valid({reinterpret_cast<const char*>(s), n});
}

std::string Row::text(int i) const {
  if (sqlite3_column_type(st_, i) != SQLITE_TEXT) type_error(i);
  const std::string_view v(reinterpret_cast<const char*>(sqlite3_column_text(st_, i)),
                           size_t(sqlite3_column_bytes(st_, i)));
  if (auto bad = utf8_problem(v))
    throw ColumnError{
        Error("Conversion error from type Text at index: " + std::to_string(i) + ", " + *bad)};
  return std::string(v);
}

std::optional<std::string> Row::opt_text(int i) const {
  if (is_null(i)) return std::nullopt;
  return text(i);
}

int64_t Row::i64(int i) const {
  if (sqlite3_column_type(st_, i) != SQLITE_INTEGER) type_error(i);
  return sqlite3_column_int64(st_, i);
}

std::optional<int64_t> Row::opt_i64(int i) const {
  if (is_null(i)) return std::nullopt;
  return i64(i);
}

int32_t Row::i32(int i) const {
  int64_t v = i64(i);
  if (v < INT32_MIN || v > INT32_MAX)
    throw ColumnError{
        Error("Integer " + std::to_string(v) + " out of range at index " + std::to_string(i))};
  return int32_t(v);
}

std::optional<int32_t> Row::opt_i32(int i) const {
  if (is_null(i)) return std::nullopt;
  return i32(i);
}

double Row::f64(int i) const {
  int t = sqlite3_column_type(st_, i);
  if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) type_error(i);
  return sqlite3_column_double(st_, i);
}

bool Row::boolean(int i) const {
  return i64(i) != 0;
}

// --- statements ---------------------------------------------------------------

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    if (st_ && owner_) owner_->release(st_);
    st_ = o.st_;
    owner_ = o.owner_;
    o.st_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  if (st_ && owner_) owner_->release(st_);
}

// --- connection ---------------------------------------------------------------

Connection::Connection(Connection&& o) noexcept
    : db_(o.db_), cache_(std::move(o.cache_)), prepared_(o.prepared_), home_(std::move(o.home_)) {
  o.db_ = nullptr;
  o.cache_.clear();
  o.home_.reset();
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = o.db_;
    cache_ = std::move(o.cache_);
    prepared_ = o.prepared_;
    home_ = std::move(o.home_);
    o.db_ = nullptr;
    o.cache_.clear();
    o.home_.reset();
  }
  return *this;
}

Connection::~Connection() {
  close();
}

void Connection::close() {
  if (db_ && home_ && park()) return;
  for (auto& c : cache_) sqlite3_finalize(c.st);
  cache_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  home_.reset();
}

// The one parked command connection of a thread; closed for good when the
// thread ends.
struct ParkedConnection {
  Connection c;
  ~ParkedConnection() { c.home_.reset(); }
};

namespace {

thread_local ParkedConnection parked;

std::optional<Connection::Home> home_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Connection::Home{path, uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

}  // namespace

bool Connection::park() {
  if (parked.c.db_ || this == &parked.c) return false;
  for (const auto& c : cache_)
    if (c.in_use) return false;
  // A unit of work still open (only a fault leaves one) ends as the close
  // would end it.
  if (in_transaction() && (!batch("ROLLBACK") || in_transaction())) return false;
  parked.c.db_ = db_;
  parked.c.cache_ = std::move(cache_);
  parked.c.prepared_ = prepared_;
  parked.c.home_ = std::move(home_);
  db_ = nullptr;
  cache_.clear();
  home_.reset();
  return true;
}

Result<Connection> Connection::open_path(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    return fail("nul byte found in provided data at position: " + std::to_string(path.find('\0')));
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error e = sqlite_error(db, rc);
    if ((rc & 0xFF) == SQLITE_CANTOPEN) e.text += ": " + path;
    if (db) sqlite3_close_v2(db);
    return fail(e);
  }
  sqlite3_extended_result_codes(db, 1);
  rc = sqlite3_busy_timeout(db, 5000);
  if (rc != SQLITE_OK) {
    Error e = sqlite_error(db, rc);
    sqlite3_close_v2(db);
    return fail(e);
  }
  Connection c(db);
  // Foreign keys on from the start, whatever this SQLite's build default is.
  MORVA_CHECK(c.batch("PRAGMA foreign_keys=ON;"));
  return c;
}

Result<Statement> Connection::prepare(std::string_view sql) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (!it->in_use && it->sql == sql) {
      cache_.splice(cache_.begin(), cache_, it);
      cache_.front().in_use = true;
      return Statement(cache_.front().st, this);
    }
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &st, nullptr);
  if (rc != SQLITE_OK) {
    Error e = sqlite_error(db_, rc);
    if (st) sqlite3_finalize(st);
    return fail(e);
  }
  if (!st) return fail("Error code 21: bad parameter or other API misuse");
  ++prepared_;
  cache_.push_front({std::string(sql), st, true});
  // Evict the least recently used idle statements beyond 16.
  size_t count = cache_.size();
  for (auto it = cache_.end(); count > 16 && it != cache_.begin();) {
    --it;
    if (!it->in_use) {
      sqlite3_finalize(it->st);
      it = cache_.erase(it);
      --count;
    }
  }
  return Statement(st, this);
}

void Connection::release(sqlite3_stmt* st) {
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  for (auto& c : cache_) {
    if (c.st == st) {
      c.in_use = false;
      return;
    }
  }
}

Result<bool> Connection::step(const Statement& st) {
  int rc = sqlite3_step(st.raw());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(sqlite_error(db_, rc));
}

Result<void> Connection::batch(std::string_view sql) {
  std::string text(sql);
  const char* tail = text.c_str();
  while (tail && *tail) {
    sqlite3_stmt* st = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(db_, tail, -1, &st, &next);
    if (rc != SQLITE_OK) {
      Error e = sqlite_error(db_, rc);
      if (st) sqlite3_finalize(st);
      return fail(e);
    }
    tail = next;
    if (!st) continue;  // blank or comment
    for (;;) {
      rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) continue;
      break;
    }
    if (rc != SQLITE_DONE) {
      Error e = sqlite_error(db_, rc);
      sqlite3_finalize(st);
      return fail(e);
    }
    sqlite3_finalize(st);
  }
  return {};
}

// --- checkpoints -------------------------------------------------------------------

namespace {

// Copies a file's write-ahead log back into the file on a thread of its own,
// on a connection of its own, so the command whose commit filled the log
// answers without waiting for it (nor for the disk's flushes it makes). A
// passive checkpoint never waits for a lock: what readers still need stays
// in the log for a later one.
class Checkpointer {
 public:
  void request(std::string path) {
    {
      std::lock_guard lock(mu_);
      if (stop_) return;
      if (std::find(paths_.begin(), paths_.end(), path) == paths_.end())
        paths_.push_back(std::move(path));
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    cv_.notify_one();
  }
  ~Checkpointer() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return stop_ || !paths_.empty(); });
      if (stop_) return;
      const std::string path = std::move(paths_.front());
      paths_.erase(paths_.begin());
      lock.unlock();
      // A file that is gone is not made again. The pragma, unlike the bare
      // call, first reads the file and so finds its log.
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                          nullptr) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA main.wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
      sqlite3_close_v2(db);
      lock.lock();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> paths_;
  std::thread thread_;
  bool stop_ = false;
};

Checkpointer& checkpointer() {
  static Checkpointer c;
  return c;
}

// Pages in the log past which a commit asks for a checkpoint (SQLite's own
// automatic threshold).
constexpr int kCheckpointPages = 1000;

// Takes the place of SQLite's automatic checkpoint on command connections.
int after_commit(void*, sqlite3* db, const char* name, int pages) {
  if (pages >= kCheckpointPages) {
    const char* file = sqlite3_db_filename(db, name);
    if (file && *file) checkpointer().request(file);
  }
  return SQLITE_OK;
}

}  // namespace

Result<Connection> open_connection() {
  const std::string path = database_path().string();
  if (parked.c.db_) {
    // Taken again only while the path still names the file it was opened on.
    Connection reused = std::move(parked.c);
    if (reused.home_ == home_of(path)) return reused;
    reused.home_.reset();
  }
  auto c = MORVA_TRY(Connection::open_path(path));
  // No part of the file is mapped: mapped pages count towards the process's
  // memory and grow with the ledger, where the page cache stays bounded.
  MORVA_CHECK(
      c.batch("PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;PRAGMA cache_size=-32000;"
              "PRAGMA temp_store=MEMORY;PRAGMA mmap_size=0;PRAGMA busy_timeout=5000;"));
  // The log is copied back by the checkpoint thread, not by the commit that
  // filled it.
  sqlite3_wal_hook(c.handle(), after_commit, nullptr);
  c.home_ = home_of(path);
  return c;
}

// --- units of work --------------------------------------------------------------

// Every unit of work here writes, and most read first. A deferred unit would
// take the write lock at its first write, and SQLite answers "database is
// locked" at once (no busy wait) when a read snapshot cannot be upgraded; so
// by default the lock is taken up front, where the busy timeout applies.
Result<Transaction> Transaction::begin(Connection& c, Lock lock) {
  const bool nested = c.in_transaction();
  MORVA_CHECK(c.batch(nested                    ? "SAVEPOINT morva_unit"
                      : lock == Lock::immediate ? "BEGIN IMMEDIATE"
                                                : "BEGIN DEFERRED"));
  return Transaction(&c, nested);
}

Transaction::~Transaction() {
  if (!c_ || !c_->in_transaction()) return;
  if (nested_)
    (void)c_->batch("ROLLBACK TO morva_unit; RELEASE morva_unit");
  else
    (void)c_->batch("ROLLBACK");
}

Result<void> Transaction::commit() {
  if (!c_) return fail("transaction already finished");
  auto r = c_->batch(nested_ ? "RELEASE morva_unit" : "COMMIT");
  if (r) c_ = nullptr;
  return r;
}

// --- binding ------------------------------------------------------------------------

namespace detail {
int bind_one(sqlite3_stmt* st, int i, std::nullptr_t) {
  return sqlite3_bind_null(st, i);
}
int bind_one(sqlite3_stmt* st, int i, long v) {
  return sqlite3_bind_int64(st, i, v);
}
int bind_one(sqlite3_stmt* st, int i, long long v) {
  return sqlite3_bind_int64(st, i, v);
}
int bind_one(sqlite3_stmt* st, int i, unsigned long v) {
  return sqlite3_bind_int64(st, i, sqlite3_int64(v));
}
int bind_one(sqlite3_stmt* st, int i, int v) {
  return sqlite3_bind_int64(st, i, v);
}
int bind_one(sqlite3_stmt* st, int i, unsigned v) {
  return sqlite3_bind_int64(st, i, v);
}
int bind_one(sqlite3_stmt* st, int i, double v) {
  return sqlite3_bind_double(st, i, v);
}
int bind_one(sqlite3_stmt* st, int i, bool v) {
  return sqlite3_bind_int64(st, i, v ? 1 : 0);
}
int bind_one(sqlite3_stmt* st, int i, std::string_view v) {
  // An empty view may have no data pointer, which SQLite would bind as NULL.
  const char* p = v.data() ? v.data() : "";
  return sqlite3_bind_text64(st, i, p, v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
int bind_one(sqlite3_stmt* st, int i, const std::string& v) {
  return bind_one(st, i, std::string_view(v));
}
int bind_one(sqlite3_stmt* st, int i, const char* v) {
  return bind_one(st, i, std::string_view(v));
}
Error wrong_param_count(int got, int needed) {
  return Error("Wrong number of parameters passed to query. Got " + std::to_string(got) +
               ", needed " + std::to_string(needed));
}
}  // namespace detail

}  // namespace morva::db
