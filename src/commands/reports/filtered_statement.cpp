#include "commands/reports/filtered_statement.hpp"

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>

#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/money.hpp"

namespace morva::reports {
namespace {

using money::cents_to_reais;

// Local calendar date of an instant, "%Y-%m-%d".
std::string local_date(clock::TimePoint t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

struct Filter {
  std::vector<std::string> conditions;
  std::vector<std::string> params;
  std::optional<std::string> period_start;
  // The condition that keeps the bank accounts' rows when no account is
  // chosen, by its place in `conditions`.
  std::optional<size_t> bank_accounts;
  // The search's condition, by its place in `conditions`.
  std::optional<size_t> search;
};

// The conditions joined with AND, with `swap` putting another text in the
// place it names.
std::string where_of(const Filter& f, std::optional<std::pair<size_t, std::string>> swap = {}) {
  std::string where = "WHERE ";
  for (size_t i = 0; i < f.conditions.size(); ++i) {
    if (i) where += " AND ";
    where += swap && swap->first == i ? swap->second : f.conditions[i];
  }
  return where;
}

constexpr std::string_view kBankAccountsJoined = "a.type NOT IN ('credit_card', 'credit')";
// The same rows told apart without the join, and never through an index: a
// search over all time reads every row once, in the table's own order.
constexpr std::string_view kBankAccountsScanned =
    "+t.account_id IN (SELECT id FROM accounts WHERE type NOT IN ('credit_card', 'credit'))";

Filter build_filter(const std::optional<std::string>& account_id,
                    const std::optional<std::string>& category_id, const std::string& period,
                    const std::optional<std::string>& date_from,
                    const std::optional<std::string>& date_to,
                    const std::optional<std::string>& search) {
  Filter f;
  if (period == "day") {
    const std::string today = clock::today();
    f.conditions.push_back("t.date = ?");
    f.params.push_back(today);
    f.period_start = today;
  } else if (period == "week") {
    const std::string week_start = local_date(clock::now() - std::chrono::hours(144));
    f.conditions.push_back("t.date >= ?");
    f.params.push_back(week_start);
    f.period_start = week_start;
  } else if (period == "month") {
    const std::string month = clock::current_month();
    // The text range lets the date index do the work: SQLite gives a date
    // text the month of its own first seven characters. The month rule
    // itself still decides.
    const dates::Date first = *dates::parse_month(month);
    f.conditions.push_back("t.date >= ? AND t.date < ? AND strftime('%Y-%m', t.date) = ?");
    f.params.push_back(month);
    f.params.push_back(dates::format(dates::add_months(first, 1)));
    f.params.push_back(month);
    f.period_start = month + "-01";
  } else if (period == "custom" && date_from && date_to) {
    f.conditions.push_back("t.date BETWEEN ? AND ?");
    f.params.push_back(*date_from);
    f.params.push_back(*date_to);
    f.period_start = *date_from;
  }
  if (account_id) {
    f.conditions.push_back("t.account_id = ?");
    f.params.push_back(*account_id);
  } else {
    f.bank_accounts = f.conditions.size();
    f.conditions.emplace_back(kBankAccountsJoined);
  }
  if (category_id) {
    f.conditions.push_back("t.category = ?");
    f.params.push_back(*category_id);
  }
  if (search) {
    // Neither trimmed nor escaped: % and _ in the text act as wildcards. A
    // row whose category has a matching name matches; the names are read
    // once, not per row. (A pattern that matches the empty name of a row
    // without a category matches every description too.)
    f.search = f.conditions.size();
    f.conditions.push_back(
        "(t.description LIKE ? OR t.category IN (SELECT id FROM categories WHERE name LIKE ?))");
    std::string pattern = "%" + *search + "%";
    f.params.push_back(pattern);
    f.params.push_back(std::move(pattern));
  }
  return f;
}

// Prepares `sql` and binds the texts in order.
Result<db::Statement> prepare_with_texts(db::Connection& c, std::string_view sql,
                                         const std::vector<std::string>& params) {
  auto st = MORVA_TRY(c.prepare(sql));
  int needed = sqlite3_bind_parameter_count(st.raw());
  if (needed != int(params.size()))
    return fail(db::detail::wrong_param_count(params.size(), needed));
  for (size_t i = 0; i < params.size(); ++i) {
    int rc = sqlite3_bind_text(st.raw(), int(i + 1), params[i].data(), int(params[i].size()),
                               SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return fail(db::sqlite_error(c.handle(), rc));
  }
  return st;
}

FilteredTransactionRow map_filtered_transaction_row(const db::Row& r) {
  FilteredTransactionRow row{
      .item =
          {
              .id = r.text(0),
              .account_id = r.text(1),
              .account_name = r.text(2),
              .account_bank_slug = r.opt_text(3),
              .category_id = r.text(4),
              .category_name = r.text(5),
              .category_color = r.text(6),
              .type = r.text(7),
              .date = r.text(9),
              .description = r.text(10),
              .notes = r.opt_text(11),
              .transfer_destination_account_id = r.opt_text(12),
              .transfer_link_id = r.opt_text(13),
              .transfer_role = r.opt_text(14),
              .transfer_kind = r.opt_text(15),
              .recurrence_group_id = r.opt_text(16),
              .recurrence_type = r.opt_text(17),
              .status = r.text(18),
          },
      .amount_cents = r.i64(8),
      .created_at = r.text(19),
      .rowid = r.i64(20),
  };
  row.item.display_order_key =
      statement_order_key(row.item.date, row.created_at, row.rowid, row.item.id);
  return row;
}

// A row's effect on the running balance. In the all-accounts view a
// transfer between two of the user's accounts moves nothing.
Result<int64_t> signed_cents(std::string_view type, int64_t amount_cents,
                             std::string_view transfer_role, bool has_destination,
                             bool account_view) {
  if (amount_cents == INT64_MIN) return fail(money::kTooLarge);
  const int64_t a = amount_cents < 0 ? -amount_cents : amount_cents;
  if (type == "income") return a;
  if (type == "expense") return -a;
  if (type == "transfer") {
    if (account_view) return transfer_role == "in" ? a : -a;
    return has_destination ? 0 : -a;
  }
  return 0;
}

Result<int64_t> signed_amount(const FilteredTransactionRow& row, bool account_view) {
  const auto& t = row.item;
  return signed_cents(
      t.type, row.amount_cents, t.transfer_role.value_or(""),
      t.transfer_destination_account_id && !t.transfer_destination_account_id->empty(),
      account_view);
}

std::string_view column_text(sqlite3_stmt* st, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return p ? std::string_view(p, size_t(sqlite3_column_bytes(st, i))) : std::string_view();
}

using db::first_i64;

// CROSS JOIN keeps transactions as the outer loop (an inner join all the
// same), so the date index can serve the newest-first order and a page stops
// early instead of sorting every row of the scope.
constexpr std::string_view kFrom =
    "FROM transactions t CROSS JOIN accounts a ON a.id = t.account_id "
    "LEFT JOIN categories c ON c.id = t.category";

// The count reads each account's rows through its index, accounts first.
constexpr std::string_view kCountFrom =
    "FROM accounts a CROSS JOIN transactions t ON t.account_id = a.id";

constexpr std::string_view kPageColumns =
    "SELECT t.id, t.account_id, a.name, a.bank_slug, t.category, COALESCE(c.name, t.category), "
    "COALESCE(c.color, '#64748b'), t.type, t.amount_cents, t.date, t.description, t.notes, "
    "t.transfer_destination_account_id, t.transfer_link_id, t.transfer_role, t.transfer_kind, "
    "t.recurrence_group_id, t.recurrence_type, COALESCE(t.status, 'confirmed'), t.created_at, "
    "t.rowid";

// The opening balance is the stored balance less the signed confirmed rows
// up to today plus those before the period start. Both sums run over the same
// rows, so only the rows between the two days are read: from the start to
// today when the start is not later (subtracted), else after today and before
// the start (added).
constexpr std::string_view kAccountStoredSql =
    "SELECT COALESCE(balance_cents, 0) FROM accounts WHERE id = ?1";
constexpr std::string_view kAccountSigned = R"sql(
SELECT COALESCE(SUM(CASE WHEN type = 'income' THEN ABS(amount_cents)
                         WHEN type = 'expense' THEN -ABS(amount_cents)
                         WHEN type = 'transfer' AND COALESCE(transfer_role, 'out') = 'in'
                           THEN ABS(amount_cents)
                         WHEN type = 'transfer' THEN -ABS(amount_cents)
                         ELSE 0 END), 0)
  FROM transactions
 WHERE account_id = ?1 AND COALESCE(status, 'confirmed') = 'confirmed')sql";

constexpr std::string_view kScopeStoredSql = R"sql(
SELECT COALESCE(SUM(balance_cents), 0) FROM accounts
 WHERE is_active = 1 AND type NOT IN ('credit_card', 'credit'))sql";
constexpr std::string_view kScopeSigned = R"sql(
SELECT COALESCE(SUM(CASE WHEN type = 'income' THEN ABS(amount_cents)
                         WHEN type = 'expense' THEN -ABS(amount_cents)
                         WHEN type = 'transfer' AND NULLIF(transfer_destination_account_id, '') IS NULL
                           THEN -ABS(amount_cents)
                         ELSE 0 END), 0)
  FROM transactions
 WHERE account_id IN (SELECT id FROM accounts
                       WHERE is_active = 1 AND type NOT IN ('credit_card', 'credit'))
   AND COALESCE(status, 'confirmed') = 'confirmed')sql";

// The two windows, appended to a signed sum; their parameters follow the
// scope's own.
constexpr std::string_view kFromStartToToday = " AND date >= ? AND date <= ?";
constexpr std::string_view kAfterTodayBeforeStart = " AND date > ? AND date < ?";

}  // namespace

std::string statement_order_key(const std::string& date, const std::string& created_at,
                                int64_t rowid, const std::string& id) {
  char padded[32];
  std::snprintf(padded, sizeof padded, "%020lld", static_cast<long long>(rowid));
  std::string key;
  key.reserve(date.size() + created_at.size() + id.size() + 23);
  key.append(date).append("|").append(created_at).append("|").append(padded).append("|").append(id);
  return key;
}

Result<int64_t> compute_opening_balance(db::Connection& c,
                                        const std::optional<std::string>& account_id,
                                        const std::string& period_start) {
  const std::string today = clock::today();
  const bool start_not_later = period_start <= today;
  std::string sql(account_id ? kAccountSigned : kScopeSigned);
  sql.append(start_not_later ? kFromStartToToday : kAfterTodayBeforeStart);
  const std::string& low = start_not_later ? period_start : today;
  const std::string& high = start_not_later ? today : period_start;

  int64_t stored = 0, between = 0;
  if (account_id) {
    stored = MORVA_TRY(c.query_one(kAccountStoredSql, first_i64, *account_id));
    between = MORVA_TRY(c.query_one(sql, first_i64, *account_id, low, high));
  } else {
    stored = MORVA_TRY(c.query_one(kScopeStoredSql, first_i64));
    between = MORVA_TRY(c.query_one(sql, first_i64, low, high));
  }
  int64_t out = 0;
  bool overflow = start_not_later ? __builtin_sub_overflow(stored, between, &out)
                                  : __builtin_add_overflow(stored, between, &out);
  if (overflow) return fail(money::kTooLarge);
  return out;
}

Result<dispatch::RowStream<FilteredTransaction, FilteredTransactionsPage>>
get_transactions_filtered(db::Connection& c, std::optional<std::string> account_id,
                          std::optional<std::string> category_id, std::string period,
                          std::optional<std::string> date_from, std::optional<std::string> date_to,
                          std::optional<std::string> search, int64_t page, int64_t page_size) {
  if (page_size < 1 || page_size > kMaxPageSize) return fail(kBadPageSize);
  // A page below 1 reads from the first row, as a negative offset does.
  int64_t offset = 0;
  if (page > 1 && __builtin_mul_overflow(page - 1, page_size, &offset))
    return fail(kPageOutOfRange);

  const Filter f = build_filter(account_id, category_id, period, date_from, date_to, search);
  std::string where = where_of(f);

  // Count, opening balance and both walks over the page read one snapshot.
  struct Query {
    std::optional<std::string> account_id;
    Filter f;
    std::string where;
    int64_t page, page_size, offset;
  };
  auto q = std::make_shared<Query>(
      Query{std::move(account_id), f, std::move(where), page, page_size, offset});
  dispatch::RowStream<FilteredTransaction, FilteredTransactionsPage> out;
  {
    // The answer's own text around its items, as the page record writes it.
    std::string whole;
    dispatch::Codec<FilteredTransactionsPage>::write(whole, FilteredTransactionsPage{});
    const auto at = whole.find("[]");
    out.before = whole.substr(0, at + 1);
  }
  auto after = out.after;
  out.each = [&c, q,
              after](const std::function<void(const FilteredTransaction&)>& emit) -> Result<void> {
    auto unit = MORVA_TRY(db::Transaction::begin(c, db::Transaction::Lock::deferred));
    FilteredTransactionsPage tail;
    tail.page = q->page;
    // The scope's rows without the page's columns: what the count and a
    // whole-scope sum read. Each account's rows through its index, accounts
    // first; but a search over all time of every account reads the table
    // once, row after row, rather than once per account.
    // A search over all time of every account.
    const bool wide_search = q->f.search && !q->f.period_start && q->f.bank_accounts;
    std::string scope;
    if (wide_search)
      scope = "FROM transactions t " +
              where_of(q->f, std::pair(*q->f.bank_accounts, std::string(kBankAccountsScanned)));
    else
      scope.append(kCountFrom).append(" ").append(q->where);
    {
      auto st = MORVA_TRY(prepare_with_texts(c, "SELECT COUNT(*) " + scope, q->f.params));
      if (MORVA_TRY(c.step(st))) tail.total = sqlite3_column_int64(st.raw(), 0);
    }
    tail.total_pages = tail.total == 0 ? 1 : (tail.total + q->page_size - 1) / q->page_size;

    std::string order = " ORDER BY t.date DESC, t.created_at DESC, t.rowid DESC LIMIT ";
    order.append(std::to_string(q->page_size)).append(" OFFSET ").append(std::to_string(q->offset));
    // The page is walked newest first through the order index, and stops at
    // its last row. A page that holds every row of a wide search finds its
    // rows first, in one pass of the table, so the walk reads from the table
    // only the rows it keeps ("+" keeps it the walk).
    const bool whole_scope = q->offset == 0 && q->page_size >= tail.total;
    const std::string page_where =
        wide_search && whole_scope
            ? where_of(q->f, std::pair(*q->f.search,
                                       "+t.rowid IN (SELECT t.rowid FROM transactions t WHERE " +
                                           q->f.conditions[*q->f.search] + ")"))
            : q->where;
    std::string page_sql(kPageColumns);
    page_sql.append(" ").append(kFrom).append(" ").append(page_where).append(order);
    const bool account_view = q->account_id.has_value();

    // The newest row's balance is the opening balance plus the sum of the
    // whole page, so the page's sum comes first, from a narrow read of its
    // rows: in no order when the page holds every row of the scope (no sort
    // at all), else in the page's own order.
    __int128 sum = 0;
    {
      std::string sum_sql =
          "SELECT t.type, t.amount_cents, t.transfer_role, t.transfer_destination_account_id ";
      if (whole_scope)
        sum_sql.append(scope);
      else
        sum_sql.append(kFrom).append(" ").append(page_where).append(order);
      auto st = MORVA_TRY(prepare_with_texts(c, sum_sql, q->f.params));
      db::Row r(st.raw());
      while (MORVA_TRY(c.step(st))) {
        try {
          const bool has_destination = !column_text(st.raw(), 3).empty();
          sum += MORVA_TRY(signed_cents(column_text(st.raw(), 0), r.i64(1),
                                        column_text(st.raw(), 2), has_destination, account_view));
        } catch (db::ColumnError& e) {
          return fail(std::move(e.error));
        }
      }
    }
    int64_t opening = 0;
    if (q->f.period_start)
      opening = MORVA_TRY(compute_opening_balance(c, q->account_id, *q->f.period_start));
    const __int128 newest = __int128(opening) + sum;
    if (newest < INT64_MIN || newest > INT64_MAX) return fail(money::kTooLarge);
    tail.opening_balance = cents_to_reais(opening);
    {
      std::string whole;
      dispatch::Codec<FilteredTransactionsPage>::write(whole, tail);
      *after = whole.substr(whole.find("[]") + 1);
    }

    // The rows, newest first, written as they come; each older row's
    // balance is the one before less the newer row's effect. A balance out of
    // range fails the whole answer, never a part of it.
    int64_t balance = int64_t(newest);
    auto st = MORVA_TRY(prepare_with_texts(c, page_sql, q->f.params));
    db::Row r(st.raw());
    while (MORVA_TRY(c.step(st))) {
      try {
        auto row = map_filtered_transaction_row(r);
        const int64_t delta = MORVA_TRY(signed_amount(row, account_view));
        const double amount =
            row.amount_cents < 0 ? -double(row.amount_cents) : double(row.amount_cents);
        row.item.amount = amount / 100.0;
        row.item.running_balance = cents_to_reais(balance);
        emit(row.item);
        // Past the oldest row the balance is the opening one, always in
        // range, so an overflow is a later row's balance out of range.
        if (__builtin_sub_overflow(balance, delta, &balance)) return fail(money::kTooLarge);
      } catch (db::ColumnError& e) {
        return fail(std::move(e.error));
      }
    }
    return unit.commit();
  };
  return out;
}

}  // namespace morva::reports
