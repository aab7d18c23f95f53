// create_transaction_recurrent, convert_transaction_to_recurrent,
// update_recurrent_transaction and delete_transaction_group.
//
// Transfer series: only sending rows are selected, edited and counted; their
// receiving rows follow by link through the pair repair, so a series never
// counts a transfer twice and never leaves a receiving row behind.
#include "commands/transactions/series.hpp"

#include <chrono>
#include <optional>

#include "commands/categories/categories.hpp"
#include "commands/transactions/commands.hpp"
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/queries.hpp"
#include "commands/transactions/rules.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/money.hpp"

namespace morva::transactions {
namespace {

using std::optional;
using std::string;

// The accepted calendar keeps years at four digits, which the text comparisons of stored dates
// rely on: a five-digit year would sort before 2024.
constexpr std::chrono::sys_days kFirstDay{std::chrono::year(1) / 1 / 1};
constexpr std::chrono::sys_days kLastDay{std::chrono::year(9999) / 12 / 31};
// A day step longer than the whole accepted calendar can only leave it.
constexpr int64_t kMaxStepDays = (kLastDay - kFirstDay).count();

bool in_range(std::chrono::sys_days d) {
  return d >= kFirstDay && d <= kLastDay;
}
bool in_range(const dates::Date& d) {
  // ok() has to come first: a date such as 31 February would convert to some other day and could
  // pass the range test.
  return d.ok() && in_range(std::chrono::sys_days(d));
}

// How a series steps from one unadjusted date to the next.
struct SeriesShape {
  // Chooses between add_months and add_days, and so gives `step` its unit.
  bool months = false;
  int64_t step = 0;  // months or days
  int64_t default_count = 12;
  // Lower counts are raised to this rather than refused; an installment plan has at least two
  // parts.
  int64_t least_count = 1;
};

// Maps the kind of series to its step, default count and least count. The frequency is read only
// for "fixed" and the interval only for "custom_days". The caller supplies the text for an unknown
// kind because the two commands word it differently.
Result<SeriesShape> series_shape(const string& type, const optional<string>& frequency,
                                 const optional<int64_t>& interval, const char* bad_type) {
  if (type == "installment") return SeriesShape{true, 1, 12, 2};
  if (type == "custom_days") {
    const int64_t days = interval.value_or(30);
    // Bounded in both directions before any date arithmetic, so an extreme interval cannot
    // overflow the day count.
    if (days > kMaxStepDays || days < -kMaxStepDays) return fail(kSeriesDateOutOfRange);
    return SeriesShape{false, days, 12, 1};
  }
  if (type == "fixed") {
    const string f = frequency.value_or("monthly");
    if (f == "weekly") return SeriesShape{false, 7, 52, 1};
    if (f == "biweekly") return SeriesShape{false, 14, 26, 1};
    if (f == "monthly") return SeriesShape{true, 1, 12, 1};
    // A year is twelve months, so yearly series share the month stepping; without a count they run
    // for five occurrences.
    if (f == "yearly") return SeriesShape{true, 12, 5, 1};
    return fail("Frequencia fixa invalida");
  }
  return fail(bad_type);
}

// The occurrence dates of a series ("%Y-%m-%d"), each step taken from the
// unadjusted date before it. Every check comes before any write.
Result<std::vector<string>> series_dates(const string& date, const string& type,
                                         const optional<string>& frequency,
                                         const optional<int64_t>& interval,
                                         const optional<int64_t>& count,
                                         const optional<bool>& adjust_weekend,
                                         const char* bad_type) {
  dates::Date d = MORVA_TRY(dates::parse(date));
  const SeriesShape shape = MORVA_TRY(series_shape(type, frequency, interval, bad_type));
  int64_t n = count.value_or(shape.default_count);
  // A count of 1 becomes 2 for installments, and 0 or -3 becomes 1 for the other kinds.
  if (n < shape.least_count) n = shape.least_count;
  // Tested before the reserve below, so a huge count is refused without allocating for it.
  if (n > kMaxSeriesCount)
    return fail(type == "installment" ? kTooManySeriesInstallments : kTooManyOccurrences);

  std::vector<string> out;
  out.reserve(size_t(n));
  const bool adjust = adjust_weekend.value_or(false);
  for (int64_t k = 1; k <= n; ++k) {
    if (!in_range(d)) return fail(kSeriesDateOutOfRange);
    const dates::Date shown = adjust_weekend_date(d, adjust);
    if (!in_range(shown)) return fail(kSeriesDateOutOfRange);
    out.push_back(dates::format(shown));
    // Steps from d, not from the moved date, so weekend moves do not add up: a monthly series from
    // Saturday 2024-07-06 shows 2024-07-05 and then 2024-08-06, not 2024-08-05.
    d = shape.months ? dates::add_months(d, shape.step) : dates::add_days(d, shape.step);
  }
  return out;
}

// Installment k of n: the first rows carry the odd cents.
int64_t installment_amount(int64_t total, int64_t n, int64_t k) {
  // 10000 cents in 3 parts: 10000 / 3 is 3333 with 1 left over, so part 1 is 3334 and parts 2 and
  // 3 are 3333, which adds up to the total again. The count must not be zero; series_dates gives
  // installments at least 2.
  return total / n + (k <= total % n ? 1 : 0);
}
string installment_description(const string& description, int64_t n, int64_t k) {
  return description + " " + std::to_string(k) + "/" + std::to_string(n);
}

// A row as the series edits read it.
struct SeriesRow {
  string id;
  string account_id;
  string type;
  int64_t amount_cents = 0;
  string date;
  optional<string> destination;
  optional<string> link;
  optional<string> role;

  // The same test as MORVA_NOT_RECEIVING makes in SQL, inverted; the two have to change together.
  bool is_receiving() const { return type == "transfer" && role && *role == "in"; }
};

SeriesRow map_series_row(const db::Row& r) {
  // Filled by position, so the columns of kSeriesRowSelect, these reads and the members of
  // SeriesRow must keep one order.
  return {r.text(0), r.text(1),     r.text(2),     r.i64(3),
          r.text(4), r.opt_text(5), r.opt_text(6), r.opt_text(7)};
}

constexpr std::string_view kSeriesRowSelect =
    "SELECT id, account_id, type, amount_cents, date, transfer_destination_account_id, "
    "transfer_link_id, transfer_role FROM transactions";
// Receiving rows are never selected: their sending rows stand for them.
#define MORVA_NOT_RECEIVING "NOT (type = 'transfer' AND transfer_role IS 'in')"

// The row itself, or for the receiving row of a pair its sending row.
Result<SeriesRow> sending_side(db::Connection& c, SeriesRow row) {
  // Plain rows, sending rows and receiving rows without a link stand for themselves.
  if (!row.is_receiving() || !has_link(row.link)) return row;
  // The macro compares the role with IS because a NULL role would make = yield NULL, and NOT NULL
  // is still NULL: a transfer without a role would drop out of the selection.
  static const string sql = string(kSeriesRowSelect) +
                            " WHERE transfer_link_id = ?1 AND id <> ?2 AND " MORVA_NOT_RECEIVING
                            " ORDER BY created_at ASC, id ASC LIMIT 1";
  auto sending = MORVA_TRY(c.query_opt(sql, map_series_row, *row.link, row.id));
  // A receiving row whose partner cannot be found is still returned, so the caller always has a
  // row to work on.
  return sending ? std::move(*sending) : std::move(row);
}

Result<SeriesRow> read_sending_side(db::Connection& c, const string& id) {
  static const string sql = string(kSeriesRowSelect) + " WHERE id = ?1";
  // query_one makes a missing id an error here, so the commands do not go on with an empty row.
  return sending_side(c, MORVA_TRY(c.query_one(sql, map_series_row, id)));
}

// A row that stops being a transfer to another account leaves its pair: the
// receiving row goes and the row loses its link and role.
Result<void> leave_pair(db::Connection& c, const SeriesRow& row) {
  // Callers test has_link first: the link is dereferenced unchecked, and an empty one would match
  // other rows that store the empty text.
  MORVA_CHECK(c.execute("DELETE FROM transactions WHERE transfer_link_id = ?1 AND id <> ?2",
                        *row.link, row.id));
  MORVA_CHECK(c.execute(
      "UPDATE transactions SET transfer_link_id = NULL, transfer_role = NULL WHERE id = ?1",
      row.id));
  return {};
}

Result<void> apply_deltas(db::Connection& c, const BalanceDeltas& deltas, const string& now,
                          bool skip_zero) {
  for (const auto& [account, delta] : deltas) {
    // With skip_zero off, an account whose deltas cancel out is still written, which renews its
    // updated_at.
    if (skip_zero && delta == 0) continue;
    MORVA_CHECK(c.execute(
        "UPDATE accounts SET balance_cents = balance_cents + ?1, updated_at = ?2 WHERE id = ?3",
        delta, now, account));
  }
  return {};
}

// No transfer_link_id is set here: a new sending row gets its destination and role, and pairing is
// left to the ledger's repair.
constexpr std::string_view kInsertOccurrence =
    "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, date, "
    "notes, created_at, recurrence_type, recurrence_interval, recurrence_count, "
    "recurrence_current, recurrence_group_id, transfer_destination_account_id, transfer_role, "
    "status) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17)";

}  // namespace

// Works out every occurrence and the balance change in memory first, then writes them in one
// database transaction, settles the ledger scope and reads the new rows back. A bad date, type,
// count or destination therefore ends the call before the first write of this function.
Result<std::vector<Transaction>> create_transaction_recurrent(db::Connection& c,
                                                              RecurrentTransactionInput in) {
  MORVA_CHECK(check_entry_date(in.date));
  // Opened before the rows are read or written and settled after the commit; the convert, update
  // and delete paths that use a scope keep the same order.
  auto scope = MORVA_TRY(LedgerScope::begin(c));
  const string created_at = clock::now_rfc3339();
  const int64_t amount = MORVA_TRY(money::reais_to_cents(in.amount));
  const string category = in.category_id.value_or(categories::kBankFallbackId);
  // Asking for the sign of 1 gives the bare +1 or -1 and also refuses an unknown type early.
  const int64_t sign = MORVA_TRY(signed_amount_for_type(in.type, 1));

  struct Occurrence {
    string date;
    int64_t amount_cents;
    string description;
  };
  std::vector<Occurrence> rows;
  // These stay empty for "single", so such a row is stored with no group, count, interval or
  // position.
  optional<string> group;
  optional<int64_t> count;
  optional<int64_t> interval;
  if (in.recurrence_type == "single") {
    // Stored as given: the date text is not read.
    rows.push_back({in.date, amount, in.description});
  } else {
    const auto dates = MORVA_TRY(series_dates(
        in.date, in.recurrence_type, in.recurrence_frequency, in.recurrence_interval,
        in.recurrence_count, in.recurrence_adjust_weekend, "Tipo de recorrência inválido"));
    const auto n = int64_t(dates.size());
    const bool installment = in.recurrence_type == "installment";
    for (int64_t k = 1; k <= n; ++k)
      rows.push_back(
          {dates[size_t(k - 1)], installment ? installment_amount(amount, n, k) : amount,
           installment ? installment_description(in.description, n, k) : in.description});
    group = new_uuid_string();
    // The count really produced, after defaults and the raised minimum, not the one asked for.
    count = n;
    if (in.recurrence_type == "custom_days") interval = in.recurrence_interval;
  }

  // Confirmed occurrences dated up to today are summed: a monthly expense of 5000 with 3 of its 12
  // dates reached gives -15000.
  int64_t delta = 0;
  if (in.status == "confirmed")
    for (const auto& r : rows)
      if (is_on_or_before_today(r.date)) delta += sign * r.amount_cents;

  optional<string> destination;
  optional<string> role;
  // A destination that is empty or equal to the sending account is dropped, so such a row is
  // stored without destination or role.
  if (is_transfer_to_other_account(in.type, in.account_id, in.transfer_destination_account_id)) {
    MORVA_CHECK(check_transfer_destination(c, *in.transfer_destination_account_id));
    destination = in.transfer_destination_account_id;
    role = "out";
  }

  std::vector<string> ids;
  ids.reserve(rows.size());
  auto unit = MORVA_TRY(db::Transaction::begin(c));
  // Runs even for a delta of 0, which still renews the account's updated_at.
  MORVA_CHECK(c.execute(
      "UPDATE accounts SET balance_cents = balance_cents + ?1, updated_at = ?2 WHERE id = ?3",
      delta, created_at, in.account_id));
  for (size_t i = 0; i < rows.size(); ++i) {
    ids.push_back(new_uuid_string());
    // Positions count from 1, so the first row of twelve is 1 of 12; a row outside a series has
    // NULL.
    const optional<int64_t> current = group ? optional<int64_t>(int64_t(i) + 1) : std::nullopt;
    MORVA_CHECK(c.execute(kInsertOccurrence, ids.back(), in.account_id, in.type,
                          rows[i].amount_cents, rows[i].description, category, rows[i].date,
                          db::Null{}, created_at, in.recurrence_type, interval, count, current,
                          group, destination, role, in.status));
  }
  MORVA_CHECK(unit.commit());
  MORVA_CHECK(scope.settle());
  // Read after settling, so the records show the rows as the ledger left them, one per occurrence
  // and in series order.
  return fetch_transaction_by_id(c, ids);
}

// Turns an existing row into the first occurrence of a new series and inserts the rest. The result
// is the length of the series, the converted row included; for "single" it is 1 or 0, depending on
// whether the edit changed anything.
Result<int64_t> convert_transaction_to_recurrent(db::Connection& c,
                                                 ConvertTransactionToRecurrentInput in) {
  MORVA_CHECK(check_entry_date(in.date));
  // No series to build, so this is an ordinary edit. The input has no account or status: the
  // account is read from the stored row and the status is set to "confirmed".
  if (in.recurrence_type == "single") {
    const string account = MORVA_TRY(c.query_one(
        "SELECT account_id FROM transactions WHERE id = ?1",
        [](const db::Row& r) { return r.text(0); }, in.id));
    // Filled by position: the values must follow the member order of UpdateTransactionInput.
    UpdateTransactionInput edit{
        in.id,      account, in.category_id, in.type,
        in.amount,  in.date, in.description, in.transfer_destination_account_id,
        "confirmed"};
    const bool changed = MORVA_TRY(update_transaction(c, std::move(edit)));
    return changed ? 1 : 0;
  }
  auto scope = MORVA_TRY(LedgerScope::begin(c));

  const string created_at = clock::now_rfc3339();
  const int64_t amount = MORVA_TRY(money::reais_to_cents(in.amount));
  const string category = in.category_id.value_or(categories::kBankFallbackId);
  const string group = new_uuid_string();
  const int64_t sign = in.type == "income" ? 1 : -1;

  // A receiving row is converted through its sending row, which the pair
  // repair mirrors; converted on its own it would be overwritten.
  const SeriesRow row = MORVA_TRY(read_sending_side(c, in.id));

  const auto dates = MORVA_TRY(series_dates(
      in.date, in.recurrence_type, in.recurrence_frequency, in.recurrence_interval,
      in.recurrence_count, in.recurrence_adjust_weekend, "Tipo de recorrencia invalido"));
  const auto n = int64_t(dates.size());
  const bool installment = in.recurrence_type == "installment";
  // Both helpers take k counted from 1 and capture by reference, so they are valid only inside
  // this call.
  auto amount_of = [&](int64_t k) {
    return installment ? installment_amount(amount, n, k) : amount;
  };
  auto description_of = [&](int64_t k) {
    return installment ? installment_description(in.description, n, k) : in.description;
  };
  const optional<int64_t> interval =
      in.recurrence_type == "custom_days" ? in.recurrence_interval : std::nullopt;

  // Takes back the stored row's effect and adds that of the new first occurrence. A past expense
  // of 9000 split into 3 installments gives +9000 - 3000 = +6000.
  int64_t delta = 0;
  if (is_on_or_before_today(row.date))
    delta -= MORVA_TRY(signed_amount_for_type(row.type, row.amount_cents));
  if (is_on_or_before_today(in.date)) delta += sign * amount_of(1);

  // True when the row has a pair but its new type or destination no longer makes it a transfer to
  // another account.
  const bool leaves_pair =
      has_link(row.link) &&
      !is_transfer_to_other_account(in.type, row.account_id, in.transfer_destination_account_id);

  auto unit = MORVA_TRY(db::Transaction::begin(c));
  if (delta != 0)
    MORVA_CHECK(c.execute(
        "UPDATE accounts SET balance_cents = balance_cents + ?1, updated_at = ?2 WHERE id = ?3",
        delta, created_at, row.account_id));
  // The row keeps its id, account, creation time and notes, so references to it stay valid; it
  // becomes number 1 of the new group.
  MORVA_CHECK(c.execute(
      "UPDATE transactions SET category = ?1, type = ?2, amount_cents = ?3, date = ?4, "
      "description = ?5, recurrence_type = ?6, recurrence_interval = ?7, recurrence_count = ?8, "
      "recurrence_current = 1, recurrence_group_id = ?9, transfer_destination_account_id = ?10 "
      "WHERE id = ?11",
      category, in.type, amount_of(1), in.date, description_of(1), in.recurrence_type, interval, n,
      group, in.transfer_destination_account_id, row.id));
  if (leaves_pair) MORVA_CHECK(leave_pair(c, row));
  // Starts at 2 because the updated row is the first occurrence; dates[k - 1] holds the date of
  // occurrence k.
  for (int64_t k = 2; k <= n; ++k)
    MORVA_CHECK(c.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, notes, created_at, recurrence_type, recurrence_interval, recurrence_count, "
        "recurrence_current, recurrence_group_id, transfer_destination_account_id) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)",
        new_uuid_string(), row.account_id, in.type, amount_of(k), description_of(k), category,
        dates[size_t(k - 1)], db::Null{}, created_at, in.recurrence_type, interval, n, k, group,
        in.transfer_destination_account_id));
  MORVA_CHECK(unit.commit());
  MORVA_CHECK(scope.settle());
  return n;
}

// Gives one row, or a row and the later ones of its group, the same new values. Dates differ by
// mode: "single" takes the given date, "future" moves each row by the same number of days. Returns
// the number of rows edited, without counting receiving rows.
Result<int64_t> update_recurrent_transaction(db::Connection& c,
                                             UpdateRecurrentTransactionInput in) {
  MORVA_CHECK(check_entry_date(in.date));
  auto scope = MORVA_TRY(LedgerScope::begin(c));
  const int64_t amount = MORVA_TRY(money::reais_to_cents(in.amount));
  const string category = in.category_id.value_or(categories::kBankFallbackId);
  const string now = clock::now_rfc3339();

  const string stored_date = MORVA_TRY(c.query_one(
      "SELECT date FROM transactions WHERE id = ?1", [](const db::Row& r) { return r.text(0); },
      in.id));
  const dates::Date from = MORVA_TRY(dates::parse(stored_date));
  const dates::Date to = MORVA_TRY(dates::parse(in.date));
  // Measured from the chosen row's stored date: editing the 10th to the 13th gives +3, and a later
  // row on the 20th then moves to the 23rd.
  const int64_t shift = dates::days_between(from, to);

  std::vector<SeriesRow> rows;
  const bool future = in.mode == "future";
  if (future) {
    static const string sql =
        string(kSeriesRowSelect) +
        " WHERE recurrence_group_id = ?1 AND date >= ?2 AND " MORVA_NOT_RECEIVING
        " ORDER BY date ASC, id ASC";
    // The bound is the stored date, not the new one, so the chosen day and later ones are edited
    // and earlier occurrences stay as they are.
    rows = MORVA_TRY(c.query_all(sql, map_series_row, in.group_id, stored_date));
  } else if (in.mode == "single") {
    rows.push_back(MORVA_TRY(read_sending_side(c, in.id)));
  } else {
    return fail("Modo inválido: use 'single' ou 'future'");
  }
  // A group without matching rows is no error; the call returns before any write.
  if (rows.empty()) return 0;

  const bool adjust = in.recurrence_adjust_weekend.value_or(false);
  std::vector<string> new_dates;
  new_dates.reserve(rows.size());
  BalanceDeltas deltas;
  for (const auto& row : rows) {
    if (future) {
      const dates::Date stored = MORVA_TRY(dates::parse(row.date));
      // Checked in days before any calendar conversion, so no shift wraps.
      const auto moved = std::chrono::sys_days(stored) + std::chrono::days(shift);
      if (!in_range(moved)) return fail(kSeriesDateOutOfRange);
      const dates::Date shown = adjust_weekend_date(dates::Date(moved), adjust);
      if (!in_range(shown)) return fail(kSeriesDateOutOfRange);
      new_dates.push_back(dates::format(shown));
    } else {
      new_dates.push_back(in.date);
    }
    // Each row is taken back with its stored values and then added with the new ones, each under
    // its own date. An expense raised from 5000 to 6000 gives +5000 - 6000 = -1000; one moved from
    // the past to a future day only gets its 5000 back.
    MORVA_CHECK(add_balance_delta(deltas, row.account_id, row.type, row.amount_cents, row.date,
                                  row.destination, true));
    MORVA_CHECK(add_balance_delta(deltas, in.account_id, in.type, amount, new_dates.back(),
                                  in.transfer_destination_account_id, false));
  }
  // Depends on the input alone, so one answer holds for all the rows.
  const bool stays_pair =
      is_transfer_to_other_account(in.type, in.account_id, in.transfer_destination_account_id);

  auto unit = MORVA_TRY(db::Transaction::begin(c));
  MORVA_CHECK(apply_deltas(c, deltas, now, true));
  // rows and new_dates run in parallel: entry i of both belongs to the same row.
  for (size_t i = 0; i < rows.size(); ++i) {
    MORVA_CHECK(c.execute(
        "UPDATE transactions SET account_id = ?1, category = ?2, type = ?3, amount_cents = ?4, "
        "date = ?5, description = ?6, transfer_destination_account_id = ?7, status = ?9 "
        "WHERE id = ?8",
        in.account_id, category, in.type, amount, new_dates[i], in.description,
        in.transfer_destination_account_id, rows[i].id, in.status));
    if (has_link(rows[i].link) && !stays_pair) MORVA_CHECK(leave_pair(c, rows[i]));
  }
  MORVA_CHECK(unit.commit());
  MORVA_CHECK(scope.settle());
  return int64_t(rows.size());
}

// Removes one row, a row and the later ones of its group, or the whole group, together with the
// paired receiving rows, and takes their effect out of the balances. The effects are summed from
// the rows before the deletes, since nothing could be read from them afterwards.
Result<int64_t> delete_transaction_group(db::Connection& c, string id, string group_id,
                                         string mode) {
  auto scope = MORVA_TRY(LedgerScope::begin(c));
  if (mode != "single" && mode != "future" && mode != "all")
    return fail("Modo inválido: use 'single', 'future' ou 'all'");
  const string now = clock::now_rfc3339();

  std::vector<SeriesRow> rows;
  string from_date;
  if (mode == "single") {
    // Deleting either side of a pair ends here with the sending row, so both sides are removed
    // whichever id was given.
    rows.push_back(MORVA_TRY(read_sending_side(c, id)));
  } else if (mode == "future") {
    from_date = MORVA_TRY(c.query_one(
        "SELECT date FROM transactions WHERE id = ?1", [](const db::Row& r) { return r.text(0); },
        id));
    static const string sql =
        string(kSeriesRowSelect) +
        " WHERE recurrence_group_id = ?1 AND date >= ?2 AND " MORVA_NOT_RECEIVING;
    rows = MORVA_TRY(c.query_all(sql, map_series_row, group_id, from_date));
  } else {
    static const string sql =
        string(kSeriesRowSelect) + " WHERE recurrence_group_id = ?1 AND " MORVA_NOT_RECEIVING;
    rows = MORVA_TRY(c.query_all(sql, map_series_row, group_id));
  }

  // The effect each row had: a sending row also takes back what its
  // receiving account got, which the receiving row stood for.
  BalanceDeltas deltas;
  for (const auto& row : rows) {
    if (!is_on_or_before_today(row.date)) continue;
    // Subtracting the signed amount undoes it: for a linked transfer of 700 from A to B, A gets
    // +700 here and B gets -700 below.
    deltas[row.account_id] -= MORVA_TRY(signed_amount_for_type(row.type, row.amount_cents));
    if (is_transfer_to_other_account(row.type, row.account_id, row.destination) &&
        has_link(row.link))
      deltas[*row.destination] -= row.amount_cents;
  }

  auto unit = MORVA_TRY(db::Transaction::begin(c));
  // Zero deltas are written too, so each account in the map gets a new updated_at.
  MORVA_CHECK(apply_deltas(c, deltas, now, false));
  int64_t removed = 0;
  if (mode == "single") {
    if (has_link(rows.front().link))
      MORVA_CHECK(c.execute("DELETE FROM transactions WHERE transfer_link_id = ?1 AND id <> ?2",
                            *rows.front().link, rows.front().id));
    // Only this delete is counted, so a transfer pair counts as one.
    removed = MORVA_TRY(c.execute("DELETE FROM transactions WHERE id = ?1", rows.front().id));
  } else if (mode == "future") {
    // Receiving rows of the chosen sending rows first, wherever they are.
    MORVA_CHECK(
        c.execute("DELETE FROM transactions WHERE type = 'transfer' AND transfer_role = 'in' AND "
                  "transfer_link_id IN (SELECT transfer_link_id FROM transactions WHERE "
                  "recurrence_group_id = ?1 AND date >= ?2 AND transfer_link_id <> '' "
                  "AND " MORVA_NOT_RECEIVING ")",
                  group_id, from_date));
    // Has to follow the delete above, whose subquery reads the links from the very rows removed
    // here.
    removed = MORVA_TRY(
        c.execute("DELETE FROM transactions WHERE recurrence_group_id = ?1 AND date >= ?2 "
                  "AND " MORVA_NOT_RECEIVING,
                  group_id, from_date));
    // Clears receiving rows that carry the group id themselves and that the counted delete passed
    // over; they stay out of the result.
    MORVA_CHECK(c.execute("DELETE FROM transactions WHERE recurrence_group_id = ?1 AND date >= ?2",
                          group_id, from_date));
  } else {
    // The test against the empty text also leaves out NULL links, because a comparison with NULL
    // is not true; without it, unrelated receiving rows with an empty link would match.
    MORVA_CHECK(c.execute(
        "DELETE FROM transactions WHERE type = 'transfer' AND transfer_role = 'in' AND "
        "transfer_link_id IN (SELECT transfer_link_id FROM transactions WHERE "
        "recurrence_group_id = ?1 AND transfer_link_id <> '' AND " MORVA_NOT_RECEIVING ")",
        group_id));
    removed = MORVA_TRY(c.execute(
        "DELETE FROM transactions WHERE recurrence_group_id = ?1 AND " MORVA_NOT_RECEIVING,
        group_id));
    // Same last sweep as in "future" mode, without the date bound.
    MORVA_CHECK(c.execute("DELETE FROM transactions WHERE recurrence_group_id = ?1", group_id));
  }
  MORVA_CHECK(unit.commit());
  MORVA_CHECK(scope.settle());
  return removed;
}

}  // namespace morva::transactions

#undef MORVA_NOT_RECEIVING
