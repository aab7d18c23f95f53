/*
 * Reads transfer rows straight from a SQLite statement and turns them into byte keys that can be
 * compared without interpreting the values. A row is read column by column into views over the
 * statement's own memory, so it must be used before the next step. Two key builders walk one
 * shared column list: one writes what a sending row requires of its receiving row, the other what
 * a receiving row holds, and equal keys mean the mirror is already right. Separate checks tell
 * whether a row is readable as a sender and order values as SQLite does.
 */
#include "commands/transactions/ledger_values.hpp"

#include <algorithm>
#include <cstring>

#include "commands/transactions/rules.hpp"
#include "db/connection.hpp"

namespace morva::transactions::ledger {

StoredValue StoredValue::of(sqlite3_stmt* st, int col) {
  // One call into the statement; the value helpers below are cheap.
  sqlite3_value* value = sqlite3_column_value(st, col);
  // Fields that the kind doesn't use keep their defaults, so NULL leaves the number at 0 and the
  // view empty.
  StoredValue v;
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
      // The byte count is asked for after the text pointer, so it measures the UTF-8 form just
      // fetched.
      v.s = std::string_view(p ? p : "", size_t(sqlite3_value_bytes(value)));
      break;
    }
    case SQLITE_BLOB: {
      auto p = static_cast<const char*>(sqlite3_value_blob(value));
      // SQLite gives a null pointer for a zero-length blob; the empty literal keeps the view's
      // pointer usable.
      v.s = std::string_view(p ? p : "", size_t(sqlite3_value_bytes(value)));
      break;
    }
    default:
      break;
  }
  return v;
}

// Only text is checked; numbers, blobs and NULL pass.
bool StoredValue::utf8() const {
  return kind != SQLITE_TEXT ||
         db::is_valid_utf8(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Keys are appended back to back, so each value must mark its own end: numbers take eight bytes,
// text and blobs carry their length, and NULL is the kind digit alone.
void StoredValue::append_key(std::string& out, std::string_view prefix) const {
  out.push_back(char('0' + kind));
  if (kind == SQLITE_INTEGER) {
    out.append(reinterpret_cast<const char*>(&i), 8);
  } else if (kind == SQLITE_FLOAT) {
    out.append(reinterpret_cast<const char*>(&f), 8);
  } else if (kind == SQLITE_TEXT || kind == SQLITE_BLOB) {
    // The length covers prefix and value together, so a prefixed key equals that of a value stored
    // with the prefix in it. It also keeps "a","bc" apart from "ab","c".
    uint64_t n = prefix.size() + s.size();
    out.append(reinterpret_cast<const char*>(&n), 8);
    out.append(prefix);
    out.append(s);
  }
}

int StoredValue::compare(const StoredValue& o) const {
  // NULL sorts first, then integers and floats as one class, then text, then blobs.
  auto rank = [](int k) {
    return k == SQLITE_NULL ? 0 : k == SQLITE_TEXT ? 2 : k == SQLITE_BLOB ? 3 : 1;
  };
  int ra = rank(kind), rb = rank(o.kind);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) return 0;
  if (ra == 1) {
    // Two integers are compared as integers, since doubles would merge neighbours beyond 2^53.
    if (kind == SQLITE_INTEGER && o.kind == SQLITE_INTEGER) return i < o.i ? -1 : i > o.i;
    double a = kind == SQLITE_INTEGER ? double(i) : f;
    double b = o.kind == SQLITE_INTEGER ? double(o.i) : o.f;
    return a < b ? -1 : a > b;
  }
  int c = std::memcmp(s.data(), o.s.data(), std::min(s.size(), o.s.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  // With the shared bytes equal, the shorter value comes first: "ab" before "abc" gives -1.
  return s.size() < o.s.size() ? -1 : s.size() > o.s.size();
}

// The statement must select the kLegSelect columns first and in that order, because the enum value
// is the column index.
Leg Leg::of(sqlite3_stmt* st) {
  Leg leg;
  for (int k = 0; k < kLegColumns; ++k) leg.col[k] = StoredValue::of(st, k);
  return leg;
}

namespace {

// The kinds map_transfer_out_leg_row accepts; the role is not read there.
struct Expected {
  int kind;
  bool nullable;
};
// Indexed by LegColumn, so its rows must stay in the enum's order; kind -1 marks a column that
// isn't checked.
constexpr Expected kSenderKinds[kLegColumns] = {
    {SQLITE_TEXT, false},     // id
    {SQLITE_TEXT, false},     // account_id
    {SQLITE_TEXT, true},      // destination
    {SQLITE_INTEGER, false},  // amount_cents
    {SQLITE_TEXT, false},     // description
    {SQLITE_TEXT, false},     // category
    {SQLITE_TEXT, false},     // date
    {SQLITE_TEXT, true},      // notes
    {SQLITE_TEXT, true},      // recurrence_type
    {SQLITE_INTEGER, true},   // recurrence_interval
    {SQLITE_INTEGER, true},   // recurrence_count
    {SQLITE_INTEGER, true},   // recurrence_current
    {SQLITE_TEXT, true},      // recurrence_group_id
    {SQLITE_TEXT, true},      // status
    {SQLITE_TEXT, true},      // transfer_link_id
    {-1, true},               // transfer_role
    {SQLITE_TEXT, false},     // created_at
};

// The mirrored columns, in the receiving row's order: its account, amount,
// description, category, date, notes, the sending account, recurrence.
constexpr LegColumn kHeld[] = {kAccount,
                               kAmount,
                               kDescription,
                               kCategory,
                               kDate,
                               kNotes,
                               kDestination,
                               kRecurrenceType,
                               kRecurrenceInterval,
                               kRecurrenceCount,
                               kRecurrenceCurrent,
                               kRecurrenceGroup};

}  // namespace

bool Leg::readable_as_sender() const {
  for (int k = 0; k < kLegColumns; ++k) {
    const Expected& e = kSenderKinds[k];
    if (e.kind < 0) continue;
    if (!(col[k].kind == e.kind || (e.nullable && col[k].is_null()))) return false;
    if (!col[k].utf8()) return false;
  }
  return true;
}

// For a sender in account A with destination B, B is written in the account's place and A in the
// destination's, just as the receiving row stores them.
void Leg::append_wanted_mirror(std::string& out) const {
  for (LegColumn k : kHeld) {
    // The sending row's view of each receiving column: accounts swap and an
    // invoice-payment tag becomes the credit tag.
    if (k == kAccount) {
      col[kDestination].append_key(out);
    } else if (k == kDestination) {
      col[kAccount].append_key(out);
    } else if (k == kNotes && col[kNotes].kind == SQLITE_TEXT &&
               col[kNotes].s.starts_with(kInvoicePaymentTag)) {
      // Only this copy of the view is shortened; the row's own notes stay whole for later reads.
      StoredValue rest = col[kNotes];
      rest.s.remove_prefix(kInvoicePaymentTag.size());
      rest.append_key(out, kInvoiceCreditTag);
    } else {
      col[k].append_key(out);
    }
  }
}

void Leg::append_held_mirror(std::string& out) const {
  for (LegColumn k : kHeld) col[k].append_key(out);
}

}  // namespace morva::transactions::ledger
