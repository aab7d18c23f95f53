#include "commands/transactions/ledger.hpp"

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "commands/transactions/queries.hpp"
#include "commands/transactions/rules.hpp"
#include "support/clock.hpp"

namespace morva::transactions {
namespace {

// The repair and the recomputation each run as one unit: no reader sees a
// half-repaired ledger or zeroed balances, and a failure changes nothing. A
// caller's open transaction gets a savepoint instead, so the unit nests.
class LedgerUnit {
 public:
  static Result<LedgerUnit> begin(db::Connection& c) {
    bool nested = c.in_transaction();
    // IMMEDIATE takes the write lock up front (under the busy timeout) rather
    // than failing to upgrade a read snapshot half-way.
    MORVA_CHECK(c.batch(nested ? "SAVEPOINT morva_ledger" : "BEGIN IMMEDIATE"));
    return LedgerUnit(c, nested);
  }
  LedgerUnit(LedgerUnit&& o) noexcept : c_(o.c_), nested_(o.nested_) { o.c_ = nullptr; }
  LedgerUnit& operator=(LedgerUnit&&) = delete;
  ~LedgerUnit() {
    if (!c_) return;
    if (nested_)
      (void)c_->batch("ROLLBACK TO morva_ledger; RELEASE morva_ledger");
    else if (c_->in_transaction())
      (void)c_->batch("ROLLBACK");
  }
  Result<void> commit() {
    auto r = c_->batch(nested_ ? "RELEASE morva_ledger" : "COMMIT");
    if (r) c_ = nullptr;
    return r;
  }

 private:
  LedgerUnit(db::Connection& c, bool nested) : c_(&c), nested_(nested) {}
  db::Connection* c_;
  bool nested_;
};

// A stored value as SQLite holds it, for exact comparison and ordering of
// columns the repair does not otherwise interpret.
struct Cell {
  int kind = SQLITE_NULL;
  int64_t i = 0;
  double f = 0;
  std::string s;  // text or blob bytes

  static Cell read(const db::Row& r, int col) {
    sqlite3_stmt* st = r.raw();
    Cell c;
    c.kind = sqlite3_column_type(st, col);
    switch (c.kind) {
      case SQLITE_INTEGER:
        c.i = sqlite3_column_int64(st, col);
        break;
      case SQLITE_FLOAT:
        c.f = sqlite3_column_double(st, col);
        break;
      case SQLITE_TEXT:
        c.s.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                   size_t(sqlite3_column_bytes(st, col)));
        break;
      case SQLITE_BLOB:
        if (auto p = sqlite3_column_blob(st, col))
          c.s.assign(static_cast<const char*>(p), size_t(sqlite3_column_bytes(st, col)));
        break;
      default:
        break;
    }
    return c;
  }
  static Cell text(std::string v) {
    Cell c;
    c.kind = SQLITE_TEXT;
    c.s = std::move(v);
    return c;
  }
  static Cell opt_text(const std::optional<std::string>& v) { return v ? text(*v) : Cell(); }
  static Cell integer(int64_t v) {
    Cell c;
    c.kind = SQLITE_INTEGER;
    c.i = v;
    return c;
  }
  static Cell opt_integer(const std::optional<int64_t>& v) { return v ? integer(*v) : Cell(); }

  bool is_text(std::string_view v) const { return kind == SQLITE_TEXT && s == v; }
  bool operator==(const Cell& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
      case SQLITE_INTEGER:
        return i == o.i;
      case SQLITE_FLOAT:
        return f == o.f;
      case SQLITE_NULL:
        return true;
      default:
        return s == o.s;
    }
  }
  // SQLite's ORDER BY for one value under the binary collation.
  int compare(const Cell& o) const {
    auto rank = [](int k) {
      return k == SQLITE_NULL ? 0 : k == SQLITE_TEXT ? 2 : k == SQLITE_BLOB ? 3 : 1;
    };
    int ra = rank(kind), rb = rank(o.kind);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 0) return 0;
    if (ra == 1) {
      double a = kind == SQLITE_INTEGER ? double(i) : f;
      double b = o.kind == SQLITE_INTEGER ? double(o.i) : o.f;
      if (kind == SQLITE_INTEGER && o.kind == SQLITE_INTEGER) return i < o.i ? -1 : i > o.i;
      return a < b ? -1 : a > b;
    }
    int c = std::memcmp(s.data(), o.s.data(), std::min(s.size(), o.s.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return s.size() < o.s.size() ? -1 : s.size() > o.s.size();
  }
};

// The columns the repair writes on a receiving row, in statement order.
enum MirrorCol {
  kAccount,
  kType,
  kAmount,
  kDescription,
  kCategory,
  kDate,
  kNotes,
  kDestination,
  kLink,
  kRole,
  kRecType,
  kRecInterval,
  kRecCount,
  kRecCurrent,
  kRecGroup,
  kStatus,
  kMirrorCols
};

// A row that is, or is about to become, a receiving row.
struct InRow {
  int64_t rowid = 0;
  std::optional<std::string> id;  // NULL ids never match a lookup
  Cell created_at;
  Cell original[kMirrorCols];
  Cell wanted[kMirrorCols];
  std::optional<std::string> status_override;  // last non-null sending status mirrored
  bool touched = false;
  bool is_new = false;
  bool taken_over = false;  // D6: a row holding the receiving id, adopted
};

constexpr std::string_view kInRowColumns =
    "rowid, id, created_at, account_id, type, amount_cents, description, category, date, notes, "
    "transfer_destination_account_id, transfer_link_id, transfer_role, recurrence_type, "
    "recurrence_interval, recurrence_count, recurrence_current, recurrence_group_id, status";

InRow read_in_row(const db::Row& r) {
  InRow in;
  in.rowid = r.i64(0);
  Cell id = Cell::read(r, 1);
  if (id.kind == SQLITE_TEXT) in.id = id.s;
  in.created_at = Cell::read(r, 2);
  for (int k = 0; k < kMirrorCols; ++k) in.original[k] = Cell::read(r, 3 + k);
  for (int k = 0; k < kMirrorCols; ++k) in.wanted[k] = in.original[k];
  return in;
}

std::optional<std::string> link_of(const InRow& in) {
  const Cell& l = in.wanted[kLink];
  if (l.kind == SQLITE_TEXT && !l.s.empty()) return l.s;
  return std::nullopt;
}

struct Simulation {
  std::vector<InRow> ins;
  std::unordered_map<std::string, std::vector<size_t>> by_link;
  std::unordered_map<std::string, size_t> by_id;

  void add(InRow in) {
    size_t k = ins.size();
    if (auto l = link_of(in)) by_link[*l].push_back(k);
    if (in.id) by_id.emplace(*in.id, k);
    ins.push_back(std::move(in));
  }
  void relink(size_t k, const std::string& link) {
    if (auto old = link_of(ins[k])) {
      auto& v = by_link[*old];
      std::erase(v, k);
    }
    ins[k].wanted[kLink] = Cell::text(link);
    by_link[link].push_back(k);
  }
  // The receiving row of `link`: the one holding `receiving`, else the oldest.
  std::optional<size_t> find(const std::string& link, const std::string& receiving) const {
    auto it = by_link.find(link);
    if (it == by_link.end()) return std::nullopt;
    std::optional<size_t> best;
    for (size_t k : it->second) {
      const InRow& in = ins[k];
      if (!in.id) continue;
      if (!best) {
        best = k;
        continue;
      }
      const InRow& b = ins[*best];
      bool a_r = *in.id == receiving, b_r = *b.id == receiving;
      if (a_r != b_r) {
        if (a_r) best = k;
        continue;
      }
      int c = in.created_at.compare(b.created_at);
      if (c < 0 || (c == 0 && *in.id < *b.id)) best = k;
    }
    return best;
  }
};

void mirror(InRow& in, const TransferOutLeg& s, const std::string& link) {
  in.wanted[kAccount] = Cell::text(s.transfer_destination_account_id);
  in.wanted[kType] = Cell::text("transfer");
  in.wanted[kAmount] = Cell::integer(s.amount_cents);
  in.wanted[kDescription] = Cell::text(s.description);
  in.wanted[kCategory] = Cell::text(s.category);
  in.wanted[kDate] = Cell::text(s.date);
  in.wanted[kNotes] = Cell::opt_text(receiving_notes(s.notes));
  in.wanted[kDestination] = Cell::text(s.account_id);
  in.wanted[kLink] = Cell::text(link);
  in.wanted[kRole] = Cell::text("in");
  in.wanted[kRecType] = Cell::opt_text(s.recurrence_type);
  in.wanted[kRecInterval] = Cell::opt_integer(s.recurrence_interval);
  in.wanted[kRecCount] = Cell::opt_integer(s.recurrence_count);
  in.wanted[kRecCurrent] = Cell::opt_integer(s.recurrence_current);
  in.wanted[kRecGroup] = Cell::opt_text(s.recurrence_group_id);
  if (s.status) {
    in.status_override = s.status;
    in.wanted[kStatus] = Cell::text(*s.status);
  }
  in.touched = true;
}

int bind_cell(sqlite3_stmt* st, int i, const Cell& c) {
  switch (c.kind) {
    case SQLITE_INTEGER:
      return sqlite3_bind_int64(st, i, c.i);
    case SQLITE_FLOAT:
      return sqlite3_bind_double(st, i, c.f);
    case SQLITE_TEXT:
      return sqlite3_bind_text64(st, i, c.s.data(), c.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    case SQLITE_BLOB:
      return sqlite3_bind_blob64(st, i, c.s.data(), c.s.size(), SQLITE_TRANSIENT);
    default:
      return sqlite3_bind_null(st, i);
  }
}

// Runs a statement whose parameters are all cells.
Result<void> run_cells(db::Connection& c, std::string_view sql, std::initializer_list<Cell> cells) {
  auto st = MORVA_TRY(c.prepare(sql));
  int i = 0;
  for (const auto& cell : cells) {
    int rc = bind_cell(st.raw(), ++i, cell);
    if (rc != SQLITE_OK) return fail(db::sqlite_error(c.handle(), rc));
  }
  auto row = MORVA_TRY(c.step(st));
  (void)row;
  return {};
}

Result<void> write_in_row(db::Connection& c, const InRow& in) {
  const Cell* w = in.wanted;
  if (in.is_new) {
    return run_cells(
        c,
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, notes, created_at, recurrence_type, recurrence_interval, recurrence_count, "
        "recurrence_current, recurrence_group_id, status, transfer_destination_account_id, "
        "transfer_link_id, transfer_role) "
        "VALUES (?1,?2,'transfer',?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,'in')",
        {Cell::text(*in.id), w[kAccount], w[kAmount], w[kDescription], w[kCategory], w[kDate],
         w[kNotes], in.created_at, w[kRecType], w[kRecInterval], w[kRecCount], w[kRecCurrent],
         w[kRecGroup], Cell::text(in.status_override.value_or(kDefaultStatus)), w[kDestination],
         w[kLink]});
  }
  return run_cells(
      c,
      "UPDATE transactions SET account_id = ?1, type = 'transfer', amount_cents = ?2, "
      "description = ?3, category = ?4, date = ?5, notes = ?6, "
      "transfer_destination_account_id = ?7, transfer_link_id = ?8, transfer_role = 'in', "
      "recurrence_type = ?9, recurrence_interval = ?10, recurrence_count = ?11, "
      "recurrence_current = ?12, recurrence_group_id = ?13, status = COALESCE(?14, status) "
      "WHERE rowid = ?15",
      {w[kAccount], w[kAmount], w[kDescription], w[kCategory], w[kDate], w[kNotes], w[kDestination],
       w[kLink], w[kRecType], w[kRecInterval], w[kRecCount], w[kRecCurrent], w[kRecGroup],
       Cell::opt_text(in.status_override), Cell::integer(in.rowid)});
}

bool changed(const InRow& in) {
  if (in.is_new || in.taken_over) return true;
  for (int k = 0; k < kMirrorCols; ++k)
    if (!(in.original[k] == in.wanted[k])) return true;
  return false;
}

Result<void> repair_in_unit(db::Connection& c, const std::function<std::string()>& new_id) {
  // Sending rows, in storage order (the order only matters when two sending
  // rows share a link: the later one is mirrored, as a row-by-row pass would).
  struct Out {
    TransferOutLeg leg;
    Cell role;
  };
  auto outs = MORVA_TRY(c.query_all(
      "SELECT id, account_id, transfer_destination_account_id, amount_cents, date, description, "
      "category, created_at, notes, recurrence_type, recurrence_interval, recurrence_count, "
      "recurrence_current, recurrence_group_id, status, transfer_link_id, transfer_role "
      "FROM transactions WHERE type = 'transfer' AND COALESCE(transfer_role, 'out') = 'out' "
      "AND transfer_destination_account_id IS NOT NULL AND transfer_destination_account_id <> '' "
      "AND transfer_destination_account_id <> account_id ORDER BY rowid",
      [](const db::Row& r) {
        return Out{map_transfer_out_leg_row(r), Cell::read(r, 16)};
      }));

  Simulation sim;
  {
    auto rows = MORVA_TRY(c.query_all("SELECT " + std::string(kInRowColumns) +
                                          " FROM transactions WHERE type = 'transfer' AND "
                                          "transfer_role = 'in' ORDER BY rowid",
                                      read_in_row));
    for (auto& in : rows) sim.add(std::move(in));
  }
  std::unordered_set<std::string> sending_ids;
  for (const auto& o : outs) sending_ids.insert(o.leg.id);

  for (const auto& o : outs) {
    const TransferOutLeg& s = o.leg;
    std::string link = has_link(s.transfer_link_id) ? *s.transfer_link_id : new_id();
    if (!(s.transfer_link_id && *s.transfer_link_id == link) || !o.role.is_text("out"))
      MORVA_CHECK(c.execute(
          "UPDATE transactions SET transfer_link_id = ?1, transfer_role = 'out' WHERE id = ?2",
          link, s.id));
    std::string receiving = receiving_id(link);

    if (auto p = sim.find(link, receiving)) {
      mirror(sim.ins[*p], s, link);
      continue;
    }
    // No receiving row yet. A row already holding the receiving id is taken
    // over (D6) unless it is itself a sending row, whose mirror then gets an
    // id of its own: the repair never stops on that uniqueness.
    std::optional<size_t> holder;
    bool fresh_id = sending_ids.contains(receiving);
    if (!fresh_id) {
      if (auto it = sim.by_id.find(receiving); it != sim.by_id.end()) {
        holder = it->second;
      } else {
        auto row = MORVA_TRY(
            c.query_opt("SELECT " + std::string(kInRowColumns) + " FROM transactions WHERE id = ?1",
                        read_in_row, receiving));
        if (row) {
          row->taken_over = true;
          sim.add(std::move(*row));
          holder = sim.ins.size() - 1;
        }
      }
    }
    if (holder) {
      sim.ins[*holder].taken_over = true;
      sim.relink(*holder, link);
      mirror(sim.ins[*holder], s, link);
      continue;
    }
    InRow in;
    in.id = fresh_id ? new_id() : receiving;
    in.created_at = Cell::text(s.created_at);
    in.is_new = true;
    sim.add(std::move(in));
    sim.relink(sim.ins.size() - 1, link);
    mirror(sim.ins.back(), s, link);
  }

  for (const auto& in : sim.ins)
    if (in.touched && changed(in)) MORVA_CHECK(write_in_row(c, in));

  if (!outs.empty())
    MORVA_CHECK(
        c.execute("DELETE FROM transactions WHERE type = 'transfer' AND transfer_role = 'in' AND "
                  "(transfer_link_id IS NULL OR transfer_link_id = '')"));
  MORVA_CHECK(c.execute(
      "DELETE FROM transactions WHERE rowid IN (SELECT rowid FROM (SELECT rowid, ROW_NUMBER() "
      "OVER (PARTITION BY transfer_link_id ORDER BY CASE WHEN id = transfer_link_id || '__in' "
      "THEN 0 ELSE 1 END, created_at ASC, id ASC) AS rn FROM transactions WHERE type = "
      "'transfer' AND transfer_role = 'in' AND transfer_link_id IS NOT NULL AND "
      "transfer_link_id <> '') WHERE rn > 1)"));
  return {};
}

}  // namespace

Result<void> repair_transfer_pairs_with(db::Connection& c,
                                        const std::function<std::string()>& new_id) {
  auto unit = MORVA_TRY(LedgerUnit::begin(c));
  MORVA_CHECK(repair_in_unit(c, new_id));
  return unit.commit();
}

Result<void> repair_transfer_pairs(db::Connection& c) {
  return repair_transfer_pairs_with(c, new_uuid_string);
}

Result<void> recompute_account_balances(db::Connection& c) {
  auto unit = MORVA_TRY(LedgerUnit::begin(c));
  // One aggregate per account over the covering balance index; accounts
  // without counted rows end at 0.
  MORVA_CHECK(c.execute(
      "UPDATE accounts SET balance_cents = COALESCE((SELECT SUM(CASE WHEN t.type = 'income' THEN "
      "t.amount_cents WHEN t.type = 'expense' THEN -t.amount_cents WHEN t.type = 'transfer' AND "
      "t.transfer_role = 'in' THEN t.amount_cents ELSE -t.amount_cents END) FROM transactions t "
      "WHERE t.account_id = accounts.id AND t.status = 'confirmed' AND t.date <= ?2), 0), "
      "updated_at = ?1",
      clock::now_rfc3339(), clock::today()));
  return unit.commit();
}

}  // namespace morva::transactions
