#include "commands/transactions/ledger.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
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

// A row that is, or is about to become, a receiving row. Only what ordering
// and matching need is read; the mirrored columns come from the sending row.
struct InRow {
  int64_t rowid = 0;
  Cell id;  // NULL ids never match a lookup
  Cell created_at;
  Cell link;                               // as it will be stored
  const TransferOutLeg* source = nullptr;  // the sending row it will mirror
  std::optional<std::string> status;       // last non-null status mirrored
  bool is_new = false;
};

constexpr std::string_view kInRowColumns = "rowid, id, created_at, transfer_link_id";

InRow read_in_row(const db::Row& r) {
  InRow in;
  in.rowid = r.i64(0);
  in.id = Cell::read(r, 1);
  in.created_at = Cell::read(r, 2);
  in.link = Cell::read(r, 3);
  return in;
}

bool has_text_link(const Cell& link) {
  return link.kind == SQLITE_TEXT && !link.s.empty();
}

// Partition key of a stored value (kind and bytes), as GROUP BY sees it.
std::string key_of(const Cell& c) {
  if (c.kind == SQLITE_INTEGER) return "i" + std::to_string(c.i);
  if (c.kind == SQLITE_FLOAT) return "f" + std::to_string(c.f);
  return (c.kind == SQLITE_TEXT ? "t" : "b") + c.s;
}

// Receiving rows in memory, updated as a row-by-row pass would change them.
struct Simulation {
  std::vector<InRow> ins;
  std::unordered_map<std::string, std::vector<size_t>> by_link;  // text links only
  std::unordered_map<std::string, size_t> by_id;

  size_t add(InRow in) {
    size_t k = ins.size();
    if (has_text_link(in.link)) by_link[in.link.s].push_back(k);
    if (in.id.kind == SQLITE_TEXT) by_id.emplace(in.id.s, k);
    ins.push_back(std::move(in));
    return k;
  }
  void relink(size_t k, const std::string& link) {
    if (has_text_link(ins[k].link)) std::erase(by_link[ins[k].link.s], k);
    ins[k].link = Cell::text(link);
    by_link[link].push_back(k);
  }
  // The receiving row of `link`: the one holding `receiving`, else the oldest.
  std::optional<size_t> find(const std::string& link, const std::string& receiving) const {
    auto it = by_link.find(link);
    if (it == by_link.end()) return std::nullopt;
    std::optional<size_t> best;
    for (size_t k : it->second) {
      const InRow& in = ins[k];
      if (in.id.kind == SQLITE_NULL) continue;
      if (!best) {
        best = k;
        continue;
      }
      const InRow& b = ins[*best];
      bool a_r = in.id.is_text(receiving), b_r = b.id.is_text(receiving);
      if (a_r != b_r) {
        if (a_r) best = k;
        continue;
      }
      int c = in.created_at.compare(b.created_at);
      if (c < 0 || (c == 0 && in.id.compare(b.id) < 0)) best = k;
    }
    return best;
  }
};

void mirror(InRow& in, const TransferOutLeg& s) {
  in.source = &s;
  if (s.status) in.status = s.status;
}

Result<void> write_in_row(db::Connection& c, const InRow& in) {
  const TransferOutLeg& s = *in.source;
  const auto notes = receiving_notes(s.notes);
  if (in.is_new) {
    // A new row keeps the creation time of the first sending row that needed it.
    MORVA_CHECK(c.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, "
        "category, date, notes, created_at, recurrence_type, recurrence_interval, "
        "recurrence_count, recurrence_current, recurrence_group_id, status, "
        "transfer_destination_account_id, transfer_link_id, transfer_role) "
        "VALUES (?1,?2,'transfer',?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,'in')",
        in.id.s, s.transfer_destination_account_id, s.amount_cents, s.description, s.category,
        s.date, notes, in.created_at.s, s.recurrence_type, s.recurrence_interval,
        s.recurrence_count, s.recurrence_current, s.recurrence_group_id,
        in.status.value_or(kDefaultStatus), s.account_id, in.link.s));
    return {};
  }
  MORVA_CHECK(c.execute(
      "UPDATE transactions SET account_id = ?1, type = 'transfer', amount_cents = ?2, "
      "description = ?3, category = ?4, date = ?5, notes = ?6, "
      "transfer_destination_account_id = ?7, transfer_link_id = ?8, transfer_role = 'in', "
      "recurrence_type = ?9, recurrence_interval = ?10, recurrence_count = ?11, "
      "recurrence_current = ?12, recurrence_group_id = ?13, status = COALESCE(?14, status) "
      "WHERE rowid = ?15",
      s.transfer_destination_account_id, s.amount_cents, s.description, s.category, s.date, notes,
      s.account_id, in.link.s, s.recurrence_type, s.recurrence_interval, s.recurrence_count,
      s.recurrence_current, s.recurrence_group_id, in.status, in.rowid));
  return {};
}

// The receiving rows that are orphans (no link, when anything is sent) or
// surplus (all but the first of a link: its own "__in" id, then the oldest,
// then the smallest id).
std::vector<int64_t> rows_to_delete(const Simulation& sim, bool anything_sent) {
  auto before = [](const InRow& a, const InRow& b) {
    auto own = [](const InRow& r) { return r.id.is_text(r.link.s + "__in"); };
    if (own(a) != own(b)) return own(a);
    if (int c = a.created_at.compare(b.created_at)) return c < 0;
    return a.id.compare(b.id) < 0;
  };
  std::vector<int64_t> out;
  std::unordered_map<std::string, size_t> kept;  // link -> index of its first row
  for (size_t k = 0; k < sim.ins.size(); ++k) {
    const InRow& in = sim.ins[k];
    if (in.link.kind == SQLITE_NULL || in.link.is_text("")) {
      if (anything_sent) out.push_back(in.rowid);
      continue;
    }
    auto [it, fresh] = kept.emplace(key_of(in.link), k);
    if (fresh) continue;
    if (before(in, sim.ins[it->second])) {
      out.push_back(sim.ins[it->second].rowid);
      it->second = k;
    } else {
      out.push_back(in.rowid);
    }
  }
  return out;
}

// Order-sensitive 128-bit digest of a row's mirrored values, so a sound pair
// is recognised without copying either row.
class Digest {
 public:
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (; n >= 8; b += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, b, 8);
      mix(w);
    }
    if (n) {
      uint64_t w = 0;
      std::memcpy(&w, b, n);
      mix(w);
    }
  }
  void tag(unsigned char kind, uint64_t length) { mix((uint64_t(kind) << 56) ^ length); }
  // One stored value: its kind, then its bytes. Gives the kind.
  int column(sqlite3_stmt* st, int col) {
    int kind = sqlite3_column_type(st, col);
    switch (kind) {
      case SQLITE_INTEGER: {
        int64_t v = sqlite3_column_int64(st, col);
        tag('i', 8);
        bytes(&v, 8);
        break;
      }
      case SQLITE_FLOAT: {
        double v = sqlite3_column_double(st, col);
        tag('f', 8);
        bytes(&v, 8);
        break;
      }
      case SQLITE_TEXT: {
        auto p = sqlite3_column_text(st, col);
        auto n = size_t(sqlite3_column_bytes(st, col));
        tag('t', n);
        bytes(p, n);
        break;
      }
      case SQLITE_BLOB: {
        auto p = sqlite3_column_blob(st, col);
        auto n = size_t(sqlite3_column_bytes(st, col));
        tag('b', n);
        if (n) bytes(p, n);
        break;
      }
      default:
        tag('n', 0);
    }
    return kind;
  }
  // The receiving side's notes: an invoice-payment tag becomes the credit tag.
  int receiving_notes_of(sqlite3_stmt* st, int col) {
    if (sqlite3_column_type(st, col) == SQLITE_TEXT) {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      std::string_view v(p, size_t(sqlite3_column_bytes(st, col)));
      if (v.starts_with(kInvoicePaymentTag)) {
        std::string credit =
            std::string(kInvoiceCreditTag) + std::string(v.substr(kInvoicePaymentTag.size()));
        tag('t', credit.size());
        bytes(credit.data(), credit.size());
        return SQLITE_TEXT;
      }
    }
    return column(st, col);
  }
  bool operator==(const Digest&) const = default;

 private:
  void mix(uint64_t w) {
    a_ = (a_ ^ w) * 0x9e3779b97f4a7c15ULL;
    a_ ^= a_ >> 32;
    b_ = (b_ + w) * 0xc2b2ae3d27d4eb4fULL;
    b_ = (b_ << 27) | (b_ >> 37);
  }

  uint64_t a_ = 0xcbf29ce484222325ULL;
  uint64_t b_ = 0x84222325cbf29ce4ULL;
};

// Every transfer row in one pass. Columns: 0 rowid, 1 id, 2 account_id,
// 3 destination, 4 amount_cents, 5 description, 6 category, 7 date, 8 notes,
// 9-13 recurrence type, interval, count, current, group, 14 status, 15 link,
// 16 role, 17 created_at, 18 sending, 19 receiving.
constexpr std::string_view kTransferPass =
    "SELECT rowid, id, account_id, transfer_destination_account_id, amount_cents, description, "
    "category, date, notes, recurrence_type, recurrence_interval, recurrence_count, "
    "recurrence_current, recurrence_group_id, status, transfer_link_id, transfer_role, "
    "created_at, COALESCE(transfer_role, 'out') = 'out' AND transfer_destination_account_id IS "
    "NOT NULL AND transfer_destination_account_id <> '' AND transfer_destination_account_id <> "
    "account_id, transfer_role = 'in' FROM transactions WHERE type = 'transfer'";

// The row reader refuses text that is not UTF-8, so such a row is never
// taken as sound: reading it in full gives the same failure a plain pass gets.
bool texts_are_utf8(sqlite3_stmt* st, std::initializer_list<int> columns) {
  for (int col : columns) {
    if (sqlite3_column_type(st, col) != SQLITE_TEXT) continue;
    auto p = sqlite3_column_text(st, col);
    if (!db::is_valid_utf8(p, size_t(sqlite3_column_bytes(st, col)))) return false;
  }
  return true;
}
constexpr std::initializer_list<int> kSenderTextColumns = {1, 2, 3, 5, 6, 7, 8, 9, 13, 14, 15, 17};

// A sending row as the pass sees it, before it is read in full.
struct Sender {
  int64_t rowid = 0;
  std::string id;
  Cell link;
  Cell role;
  Cell status;
  Digest mirror;         // what its receiving row must hold
  bool readable = true;  // every column of the kind the row reader expects
  const TransferOutLeg* leg = nullptr;
};

struct Receiver {
  InRow row;
  Cell status;
  Digest mirror;
};

Sender read_sender(sqlite3_stmt* st, const db::Row& r) {
  Sender s;
  s.rowid = sqlite3_column_int64(st, 0);
  s.link = Cell::read(r, 15);
  s.role = Cell::read(r, 16);
  s.status = Cell::read(r, 14);
  Cell id = Cell::read(r, 1);
  if (id.kind == SQLITE_TEXT) s.id = std::move(id.s);
  // Receiving side: its account is our destination and its destination our
  // account. The kinds seen say whether the row reader would accept the row.
  int k[16];
  k[3] = s.mirror.column(st, 3);
  for (int col : {4, 5, 6, 7}) k[col] = s.mirror.column(st, col);
  k[8] = s.mirror.receiving_notes_of(st, 8);
  k[2] = s.mirror.column(st, 2);
  for (int col : {9, 10, 11, 12, 13}) k[col] = s.mirror.column(st, col);
  auto is = [](int kind, int want, bool nullable) {
    return kind == want || (nullable && kind == SQLITE_NULL);
  };
  s.readable =
      is(id.kind, SQLITE_TEXT, false) && is(k[2], SQLITE_TEXT, false) &&
      is(k[3], SQLITE_TEXT, true) && is(k[4], SQLITE_INTEGER, false) &&
      is(k[5], SQLITE_TEXT, false) && is(k[6], SQLITE_TEXT, false) &&
      is(k[7], SQLITE_TEXT, false) && is(k[8], SQLITE_TEXT, true) && is(k[9], SQLITE_TEXT, true) &&
      is(k[10], SQLITE_INTEGER, true) && is(k[11], SQLITE_INTEGER, true) &&
      is(k[12], SQLITE_INTEGER, true) && is(k[13], SQLITE_TEXT, true) &&
      is(s.status.kind, SQLITE_TEXT, true) && is(s.link.kind, SQLITE_TEXT, true) &&
      is(sqlite3_column_type(st, 17), SQLITE_TEXT, false) && texts_are_utf8(st, kSenderTextColumns);
  return s;
}

Receiver read_receiver(sqlite3_stmt* st, const db::Row& r) {
  Receiver in;
  in.row.rowid = sqlite3_column_int64(st, 0);
  in.row.id = Cell::read(r, 1);
  in.row.created_at = Cell::read(r, 17);
  in.row.link = Cell::read(r, 15);
  in.status = Cell::read(r, 14);
  for (int col : {2, 4, 5, 6, 7, 8, 3, 9, 10, 11, 12, 13}) in.mirror.column(st, col);
  return in;
}

// Every transfer row, grouped by link with the receiving rows ('in') before the
// sending rows ('out') of each link: the order of the partial index on
// transfer rows, so no row is read twice. Without that index the statement
// does not prepare and the full pass runs instead. Columns: 0 link, 1 role, 2 id,
// 3 account_id, 4 destination, 5 amount_cents, 6 description, 7 category,
// 8 date, 9 notes, 10-14 recurrence type, interval, count, current, group,
// 15 status, 16 created_at.
constexpr std::string_view kPairsByLink =
    "SELECT transfer_link_id, transfer_role, id, account_id, transfer_destination_account_id, "
    "amount_cents, description, category, date, notes, recurrence_type, recurrence_interval, "
    "recurrence_count, recurrence_current, recurrence_group_id, status, created_at "
    "FROM transactions INDEXED BY idx_transactions_transfer_pairs WHERE type = 'transfer' "
    "ORDER BY transfer_link_id, transfer_role";

// One column of the current row, read once: its kind and, for text and
// blobs, the bytes (valid until the next step).
struct View {
  int kind = SQLITE_NULL;
  int64_t i = 0;
  double f = 0;
  std::string_view s;

  static View of(sqlite3_stmt* st, int col) {
    // One call into the statement; the value helpers below are cheap.
    sqlite3_value* value = sqlite3_column_value(st, col);
    View v;
    v.kind = sqlite3_value_type(value);
    switch (v.kind) {
      case SQLITE_INTEGER:
        v.i = sqlite3_value_int64(value);
        break;
      case SQLITE_FLOAT:
        v.f = sqlite3_value_double(value);
        break;
      case SQLITE_TEXT: {
        auto p = reinterpret_cast<const char*>(sqlite3_value_text(value));
        v.s = std::string_view(p ? p : "", size_t(sqlite3_value_bytes(value)));
        break;
      }
      case SQLITE_BLOB: {
        auto p = static_cast<const char*>(sqlite3_value_blob(value));
        v.s = std::string_view(p ? p : "", size_t(sqlite3_value_bytes(value)));
        break;
      }
      default:
        break;
    }
    return v;
  }
  bool text_is(std::string_view t) const { return kind == SQLITE_TEXT && s == t; }
  bool utf8() const {
    return kind != SQLITE_TEXT ||
           db::is_valid_utf8(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  }
  // Appends kind and value, so equal keys mean equal stored values.
  void append_to(std::string& out, std::string_view prefix = {}) const {
    out.push_back(char('0' + kind));
    if (kind == SQLITE_INTEGER) {
      out.append(reinterpret_cast<const char*>(&i), 8);
    } else if (kind == SQLITE_FLOAT) {
      out.append(reinterpret_cast<const char*>(&f), 8);
    } else if (kind == SQLITE_TEXT || kind == SQLITE_BLOB) {
      uint64_t n = prefix.size() + s.size();
      out.append(reinterpret_cast<const char*>(&n), 8);
      out.append(prefix);
      out.append(s);
    }
  }
};

// Whether a row-by-row pass would write nothing at all: every sending row
// already has its link, role "out" and exactly one receiving row that mirrors
// it, no link has a second receiving row, and no receiving row without a link
// would be deleted. Every transfer row is read; nothing is assumed about any.
Result<bool> nothing_to_repair(db::Connection& c) {
  auto st = MORVA_TRY(c.prepare(kPairsByLink));
  sqlite3_stmt* raw = st.raw();
  constexpr int kColumns = 17;
  View col[kColumns];
  std::string group;           // the current link, as stored
  std::string mirror, wanted;  // the receiving row's values / what a sender needs
  std::string in_status, status;
  int receivers = 0;  // of the current link
  bool in_id_bad = false;
  bool any_sender = false, any_stray = false;
  bool first = true;
  for (;;) {
    if (!MORVA_TRY(c.step(st))) break;
    for (int k = 0; k < kColumns; ++k) col[k] = View::of(raw, k);
    const View& link = col[0];
    if (first || link.kind != group[0] - '0' || std::string_view(group).substr(1) != link.s) {
      group.assign(1, char('0' + link.kind));
      group.append(link.s);
      receivers = 0;
      first = false;
    }
    const bool empty_link =
        link.kind == SQLITE_NULL || (link.kind == SQLITE_TEXT && link.s.empty());
    // A sending row: role NULL or "out", a destination set, not empty and not
    // its own account. Values of other kinds are left to the full pass.
    if (col[1].kind == SQLITE_NULL || col[1].text_is("out")) {
      const View& to = col[4];
      if (to.kind != SQLITE_NULL && (to.kind != SQLITE_TEXT || col[3].kind != SQLITE_TEXT))
        return false;
    }
    const bool sending = (col[1].kind == SQLITE_NULL || col[1].text_is("out")) &&
                         col[4].kind == SQLITE_TEXT && !col[4].s.empty() && col[4].s != col[3].s;
    if (sending) {
      any_sender = true;
      if (any_stray) return false;
      // Link and role already as the pass writes them, one receiving row found.
      if (link.kind != SQLITE_TEXT || empty_link || !col[1].text_is("out") || receivers != 1 ||
          in_id_bad)
        return false;
      // Columns of the kinds the row reader takes.
      auto is = [&](int k, int want, bool nullable) {
        return col[k].kind == want || (nullable && col[k].kind == SQLITE_NULL);
      };
      if (!(is(2, SQLITE_TEXT, false) && is(3, SQLITE_TEXT, false) && is(4, SQLITE_TEXT, true) &&
            is(5, SQLITE_INTEGER, false) && is(6, SQLITE_TEXT, false) &&
            is(7, SQLITE_TEXT, false) && is(8, SQLITE_TEXT, false) && is(9, SQLITE_TEXT, true) &&
            is(10, SQLITE_TEXT, true) && is(11, SQLITE_INTEGER, true) &&
            is(12, SQLITE_INTEGER, true) && is(13, SQLITE_INTEGER, true) &&
            is(14, SQLITE_TEXT, true) && is(15, SQLITE_TEXT, true) && is(16, SQLITE_TEXT, false)))
        return false;
      for (int k : {0, 2, 3, 4, 6, 7, 8, 9, 10, 14, 15, 16})
        if (!col[k].utf8()) return false;
      // The mirror: receiving side on the destination, notes as the
      // receiving side carries them, the same recurrence values.
      wanted.clear();
      col[4].append_to(wanted);
      for (int k : {5, 6, 7, 8}) col[k].append_to(wanted);
      if (col[9].kind == SQLITE_TEXT && col[9].s.starts_with(kInvoicePaymentTag)) {
        View rest = col[9];
        rest.s.remove_prefix(kInvoicePaymentTag.size());
        rest.append_to(wanted, kInvoiceCreditTag);
      } else {
        col[9].append_to(wanted);
      }
      col[3].append_to(wanted);
      for (int k : {10, 11, 12, 13, 14}) col[k].append_to(wanted);
      if (wanted != mirror) return false;
      if (col[15].kind != SQLITE_NULL) {
        status.clear();
        col[15].append_to(status);
        if (status != in_status) return false;
      }
      continue;
    }
    if (!col[1].text_is("in")) continue;  // neither side of a pair: never touched
    if (empty_link) {
      // Deleted by the pass as soon as any sending row exists.
      any_stray = true;
      if (any_sender) return false;
      continue;
    }
    if (++receivers > 1) return false;  // a surplus row would be deleted
    // Its id must read back as text for the pass to find it.
    in_id_bad = col[2].kind != SQLITE_TEXT || !col[2].utf8();
    mirror.clear();
    for (int k : {3, 5, 6, 7, 8, 9, 4, 10, 11, 12, 13, 14}) col[k].append_to(mirror);
    in_status.clear();
    col[15].append_to(in_status);
  }
  return true;
}

Result<void> repair_in_unit(db::Connection& c, const std::function<std::string()>& new_id) {
  // The common case: a sound ledger, read once in index order and left alone.
  if (auto quiet = nothing_to_repair(c); quiet && *quiet) return {};

  std::vector<Sender> senders;
  std::vector<Receiver> receivers;
  senders.reserve(4096);
  receivers.reserve(4096);
  MORVA_CHECK(c.for_each(kTransferPass, [&](const db::Row& r) {
    sqlite3_stmt* st = r.raw();
    bool sending = sqlite3_column_type(st, 18) == SQLITE_INTEGER && sqlite3_column_int64(st, 18);
    bool receiving = sqlite3_column_type(st, 19) == SQLITE_INTEGER && sqlite3_column_int64(st, 19);
    if (sending)
      senders.push_back(read_sender(st, r));
    else if (receiving)
      receivers.push_back(read_receiver(st, r));
  }));
  // Storage order: when two sending rows share a link the later one is
  // mirrored, as a row-by-row pass would.
  std::sort(senders.begin(), senders.end(),
            [](const Sender& a, const Sender& b) { return a.rowid < b.rowid; });
  std::sort(receivers.begin(), receivers.end(),
            [](const Receiver& a, const Receiver& b) { return a.row.rowid < b.row.rowid; });

  Simulation sim;
  sim.ins.reserve(receivers.size() + 16);
  sim.by_link.reserve(receivers.size() + 16);
  sim.by_id.reserve(receivers.size() + 16);
  // sim.ins[k] starts as receivers[k].
  for (const auto& r : receivers) sim.add(r.row);
  std::unordered_set<std::string> sending_ids;
  std::unordered_map<std::string, int> senders_of_link;
  sending_ids.reserve(senders.size());
  senders_of_link.reserve(senders.size());
  for (const auto& s : senders) {
    sending_ids.insert(s.id);
    if (has_text_link(s.link)) ++senders_of_link[s.link.s];
  }

  // A pair is sound when its link and role are set and the receiving row the
  // pass would pick mirrors it: the pass would write nothing, so it is
  // skipped. The picked row must be "{link}__in" or an id no takeover can
  // reach (invoice-payment pairs carry ids of their own). The rest is read in full.
  std::vector<TransferOutLeg> legs;
  legs.reserve(senders.size());
  std::vector<Sender*> work;
  for (auto& s : senders) {
    bool sound = false;
    if (s.readable && s.role.is_text("out") && has_text_link(s.link) &&
        senders_of_link[s.link.s] == 1) {
      const std::string own = receiving_id(s.link.s);
      if (auto p = sim.find(s.link.s, own)) {
        const Receiver& r = receivers[*p];
        bool unreachable =
            r.row.id.kind == SQLITE_TEXT && (r.row.id.s == own || !r.row.id.s.ends_with("__in"));
        sound = unreachable && r.mirror == s.mirror &&
                (s.status.kind == SQLITE_NULL || r.status == s.status);
      }
    }
    if (sound) continue;
    legs.push_back(MORVA_TRY(c.query_one(
        "SELECT id, account_id, transfer_destination_account_id, amount_cents, date, "
        "description, category, created_at, notes, recurrence_type, recurrence_interval, "
        "recurrence_count, recurrence_current, recurrence_group_id, status, transfer_link_id "
        "FROM transactions WHERE rowid = ?1",
        map_transfer_out_leg_row, s.rowid)));
    s.leg = &legs.back();
    work.push_back(&s);
  }

  std::vector<size_t> touched;
  for (Sender* sp : work) {
    const TransferOutLeg& s = *sp->leg;
    std::string link = has_link(s.transfer_link_id) ? *s.transfer_link_id : new_id();
    if (!(sp->link.is_text(link) && sp->role.is_text("out")))
      MORVA_CHECK(c.execute(
          "UPDATE transactions SET transfer_link_id = ?1, transfer_role = 'out' WHERE rowid = ?2",
          link, sp->rowid));
    std::string receiving = receiving_id(link);

    if (auto p = sim.find(link, receiving)) {
      mirror(sim.ins[*p], s);
      touched.push_back(*p);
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
        if (row) holder = sim.add(std::move(*row));
      }
    }
    size_t k;
    if (holder) {
      k = *holder;
    } else {
      InRow in;
      in.id = Cell::text(fresh_id ? new_id() : receiving);
      in.created_at = Cell::text(s.created_at);
      in.is_new = true;
      k = sim.add(std::move(in));
    }
    sim.relink(k, link);
    mirror(sim.ins[k], s);
    touched.push_back(k);
  }

  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (size_t k : touched) MORVA_CHECK(write_in_row(c, sim.ins[k]));
  for (int64_t rowid : rows_to_delete(sim, !senders.empty()))
    MORVA_CHECK(c.execute("DELETE FROM transactions WHERE rowid = ?1", rowid));
  return {};
}

}  // namespace

Result<void> repair_transfer_pairs_with(db::Connection& c,
                                        const std::function<std::string()>& new_id) {
  auto unit = MORVA_TRY(LedgerUnit::begin(c));
  MORVA_CHECK(repair_in_unit(c, new_id));
  return unit.commit();
}

Result<bool> transfer_pairs_need_no_repair(db::Connection& c) {
  return nothing_to_repair(c);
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
