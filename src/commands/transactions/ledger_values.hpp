#pragma once
// Transfer rows as the repair and its quiet check read them: every stored
// value kept as SQLite holds it (kind and bytes), so both compare exactly what
// a row-by-row pass would write without interpreting it.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace morva::transactions::ledger {

// One column of the current row, read once; text and blob bytes are valid
// until the statement steps again.
struct StoredValue {
  int kind = SQLITE_NULL;
  int64_t i = 0;
  double f = 0;
  std::string_view s;

  static StoredValue of(sqlite3_stmt* st, int col);
  bool text_is(std::string_view t) const { return kind == SQLITE_TEXT && s == t; }
  bool is_null() const { return kind == SQLITE_NULL; }
  // A link: NULL and the empty text both mean "none".
  bool has_text() const { return kind == SQLITE_TEXT && !s.empty(); }
  bool empty_link() const { return kind == SQLITE_NULL || text_is(""); }
  bool utf8() const;
  // Kind and value, so equal keys mean equal stored values; `prefix` is
  // written before text or blob bytes.
  void append_key(std::string& out, std::string_view prefix = {}) const;
  // SQLite's ORDER BY for one value under the binary collation.
  int compare(const StoredValue& o) const;
};

// An owned copy of a stored value.
struct Cell {
  int kind = SQLITE_NULL;
  int64_t i = 0;
  double f = 0;
  std::string s;

  static Cell copy(const StoredValue& v) { return {v.kind, v.i, v.f, std::string(v.s)}; }
  static Cell text(std::string v) { return {SQLITE_TEXT, 0, 0, std::move(v)}; }
  StoredValue view() const { return {kind, i, f, s}; }
  bool text_is(std::string_view t) const { return view().text_is(t); }
  bool has_text() const { return view().has_text(); }
  int compare(const Cell& o) const { return view().compare(o.view()); }
  std::string key() const {
    std::string k;
    view().append_key(k);
    return k;
  }
};

// The transfer columns every pass selects first, in this order.
enum LegColumn {
  kId,
  kAccount,
  kDestination,
  kAmount,
  kDescription,
  kCategory,
  kDate,
  kNotes,
  kRecurrenceType,
  kRecurrenceInterval,
  kRecurrenceCount,
  kRecurrenceCurrent,
  kRecurrenceGroup,
  kStatus,
  kLink,
  kRole,
  kCreatedAt,
  kLegColumns
};
inline constexpr std::string_view kLegSelect =
    "id, account_id, transfer_destination_account_id, amount_cents, description, category, date, "
    "notes, recurrence_type, recurrence_interval, recurrence_count, recurrence_current, "
    "recurrence_group_id, status, transfer_link_id, transfer_role, created_at";

struct Leg {
  StoredValue col[kLegColumns];
  static Leg of(sqlite3_stmt* st);
  const StoredValue& operator[](LegColumn c) const { return col[c]; }

  // Role NULL or "out": the side that names the receiving account.
  bool sending_role() const { return col[kRole].is_null() || col[kRole].text_is("out"); }
  // Every column of the kind, and text of the encoding, the sending-row reader
  // takes; a row that fails here fails that reader too.
  bool readable_as_sender() const;
  // What the receiving row of this sending row must hold.
  void append_wanted_mirror(std::string& out) const;
  // What this receiving row holds of the same columns.
  void append_held_mirror(std::string& out) const;
};

}  // namespace morva::transactions::ledger
