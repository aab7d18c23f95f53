/*
 * Computes the dashboard's figures from accounts and transactions: cash flow per day, spending per
 * category, and a summary of balances and period totals. Each command first turns its optional
 * dates into one inclusive range through resolve_date_range, then sums confirmed rows of active
 * accounts that are not credit accounts. SQL adds up integer cents, and the results become reais
 * only when the records are filled. Nothing is written to the database.
 */
#include "commands/dashboard/dashboard.hpp"

#include <cmath>
#include <string_view>
#include <utility>

#include "commands/dashboard/flow_sql.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/money.hpp"

namespace morva::dashboard {
namespace {

using money::cents_to_reais;

// An empty string counts as no date, so it falls back to the default like an absent one.
bool present(const std::optional<std::string>& s) {
  return s && !s->empty();
}

// Every period sum reads the accounts first and then each account's rows of
// the period from the period index alone (CROSS JOIN keeps that order), so it
// costs what the period holds. Where a query filters on the type, the test
// carries a unary + so SQLite never reads every row of one type instead.
#define MORVA_SQL_BANK_ROWS_OF_PERIOD                                    \
  "  FROM accounts a CROSS JOIN transactions t ON t.account_id = a.id\n" \
  " WHERE a.is_active = 1 AND a.type NOT IN ('credit_card', 'credit')\n" \
  "   AND COALESCE(t.status, 'confirmed') = 'confirmed'\n"

// A day without matching rows gives no row, so the series can have gaps. The ascending order
// matters to get_cash_flow, which adds up its running balance in row order.
constexpr std::string_view kCashFlowSql = R"sql(
SELECT t.date,
       )sql" MORVA_SQL_INCOME_AND_OUTFLOW_SUMS "\n" MORVA_SQL_BANK_ROWS_OF_PERIOD R"sql(
   AND t.date BETWEEN ?1 AND ?2
 GROUP BY t.date
 ORDER BY t.date ASC)sql";

// Summed by category first; the names and colours are then read once per
// category.
constexpr std::string_view kCategoryExpensesSql = R"sql(
SELECT g.category, COALESCE(c.name, g.category), COALESCE(c.color, '#64748b'), g.total_cents
  FROM (SELECT t.category, SUM(t.amount_cents) AS total_cents
        )sql" MORVA_SQL_BANK_ROWS_OF_PERIOD R"sql(
           AND (+t.type = 'expense'
                OR (+t.type = 'transfer' AND NULLIF(t.transfer_destination_account_id, '') IS NULL))
           AND t.date BETWEEN ?1 AND ?2
         GROUP BY t.category) g
  LEFT JOIN categories c ON c.id = g.category
 WHERE g.total_cents > 0
 ORDER BY g.total_cents DESC, g.category)sql";

// This and the patrimony sum never count the same account, as one wants counts_as_patrimony = 0
// and the other 1. Only this one leaves out the credit types.
constexpr std::string_view kLiquidBalanceSql = R"sql(
SELECT COALESCE(SUM(balance_cents), 0) FROM accounts
 WHERE is_active = 1 AND type NOT IN ('credit_card', 'credit') AND counts_as_patrimony = 0)sql";

constexpr std::string_view kPatrimonySql = R"sql(
SELECT COALESCE(SUM(balance_cents), 0) FROM accounts
 WHERE is_active = 1 AND counts_as_patrimony = 1)sql";

// Signed confirmed rows of the liquid non-patrimony accounts in (?1, ?2].
constexpr std::string_view kBalanceShiftSql = R"sql(
SELECT COALESCE(SUM(CASE WHEN t.type = 'income' THEN t.amount_cents
                         WHEN t.type = 'expense' THEN -t.amount_cents
                         WHEN t.type = 'transfer' AND COALESCE(t.transfer_role, 'out') = 'in'
                           THEN t.amount_cents
                         WHEN t.type = 'transfer' THEN -t.amount_cents
                         ELSE 0 END), 0)
)sql" MORVA_SQL_BANK_ROWS_OF_PERIOD R"sql(
   AND a.counts_as_patrimony = 0
   AND t.date > ?1 AND t.date <= ?2)sql";

// What came in and what went out in one read of the period.
constexpr std::string_view kIncomeAndSpendingSql = R"sql(
SELECT COALESCE(SUM(CASE WHEN t.type = 'income' THEN t.amount_cents END), 0),
       COALESCE(SUM(CASE WHEN t.type = 'expense'
                           OR (t.type = 'transfer'
                               AND NULLIF(t.transfer_destination_account_id, '') IS NULL)
                         THEN t.amount_cents END), 0)
)sql" MORVA_SQL_BANK_ROWS_OF_PERIOD R"sql(
   AND t.date BETWEEN ?1 AND ?2)sql";

#undef MORVA_SQL_BANK_ROWS_OF_PERIOD

}  // namespace

Result<DateRange> resolve_date_range(const std::optional<std::string>& date_from,
                                     const std::optional<std::string>& date_to,
                                     std::optional<int32_t> days) {
  const std::string today_text = clock::today();
  const dates::Date today = MORVA_TRY(dates::parse(today_text));
  // The range includes both ends, so 29 days back gives 30 days. With days = 7 it goes back 6; 1,
  // 0 or a negative count gives today alone.
  int64_t back = 29;
  if (days) back = *days >= 2 ? int64_t(*days) - 1 : 0;
  // The count is 32-bit; a start before year 1 has no date to give.
  const int64_t reachable = dates::days_between(dates::Date{std::chrono::year(1) / 1 / 1}, today);
  // Tested even when date_from is given, so a count that is too large fails the call either way.
  if (back > reachable) return fail(kDaysOutOfRange);
  const std::string default_start = dates::format(dates::add_days(today, -back));

  // Given dates are used as text, without parsing. If today is 2024-03-30, the default start is
  // 2024-03-01; a date_to of 2024-01-15 on its own then sorts before it, and the swap gives
  // 2024-01-15 to 2024-03-01.
  DateRange r{present(date_from) ? *date_from : default_start,
              present(date_to) ? *date_to : today_text};
  // std::string compares byte by byte, a prefix first.
  if (r.start > r.end) std::swap(r.start, r.end);
  return r;
}

Result<std::vector<CashFlowPoint>> get_cash_flow(db::Connection& c, std::optional<int32_t> days,
                                                 std::optional<std::string> date_from,
                                                 std::optional<std::string> date_to) {
  auto range = MORVA_TRY(resolve_date_range(date_from, date_to, days));
  auto points = MORVA_TRY(c.query_all(
      kCashFlowSql,
      [](const db::Row& r) {
        return CashFlowPoint{.date = r.text(0),
                             .income = cents_to_reais(r.i64(1)),
                             .expense = cents_to_reais(r.i64(2))};
      },
      range.start, range.end));
  // Starts from zero at the first day of the range, so balance is the net flow since then, not
  // what the accounts hold. Days netting +100 and -30 give 100 and then 70.
  double running = 0;
  for (auto& p : points) {
    running = (p.income - p.expense) + running;
    p.balance = running;
  }
  return points;
}

Result<std::vector<CategoryExpense>> get_category_expenses(db::Connection& c,
                                                           std::optional<std::string> date_from,
                                                           std::optional<std::string> date_to) {
  auto range = MORVA_TRY(resolve_date_range(date_from, date_to, std::nullopt));
  // Keeps the exact cents beside the record, so that the shares are worked out from integers and
  // not from converted amounts.
  struct Raw {
    CategoryExpense e;
    int64_t cents;
  };
  auto rows = MORVA_TRY(c.query_all(
      kCategoryExpensesSql,
      [](const db::Row& r) {
        return Raw{CategoryExpense{
                       .category_id = r.text(0), .category_name = r.text(1), .color = r.text(2)},
                   r.i64(3)};
      },
      range.start, range.end));
  int64_t grand = 0;
  for (const auto& row : rows)
    if (__builtin_add_overflow(grand, row.cents, &grand)) return fail(money::kTooLarge);
  std::vector<CategoryExpense> out;
  // The query returns only totals above zero, so a zero sum means there were no rows; leaving here
  // also keeps the division below from dividing by zero.
  if (grand == 0) return out;
  out.reserve(rows.size());
  // Each share is rounded on its own, so they need not add up to 100: three equal categories get
  // 33 each, 99 together.
  for (auto& row : rows) {
    row.e.total = cents_to_reais(row.cents);
    // std::round takes halves away from zero.
    row.e.percentage = std::round(double(row.cents) / double(grand) * 100.0);
    out.push_back(std::move(row.e));
  }
  return out;
}

Result<DashboardSummary> get_dashboard_summary(db::Connection& c,
                                               std::optional<std::string> date_from,
                                               std::optional<std::string> date_to) {
  auto range = MORVA_TRY(resolve_date_range(date_from, date_to, std::nullopt));
  const std::string today = clock::today();

  int64_t liquid = MORVA_TRY(c.query_one(kLiquidBalanceSql, db::first_i64));
  // Not carried to the end of the range as the liquid balance is: it is the stored balance
  // whatever dates are asked for.
  const int64_t patrimony = MORVA_TRY(c.query_one(kPatrimonySql, db::first_i64));

  // Stored balances stand for today; carry them to the end of the range.
  if (range.end < today) {
    // Takes back what was booked after the range ended. With 1000 today and a net +200 since the
    // end date, the balance then was 800. Rows of the end date itself are left out of the shift,
    // because they belong to that day's balance.
    int64_t shift = MORVA_TRY(c.query_one(kBalanceShiftSql, db::first_i64, range.end, today));
    if (__builtin_sub_overflow(liquid, shift, &liquid)) return fail(money::kTooLarge);
  } else if (range.end > today) {
    // For an end in the future, confirmed rows dated after today are added. When the range ends
    // today, neither branch runs.
    int64_t shift = MORVA_TRY(c.query_one(kBalanceShiftSql, db::first_i64, today, range.end));
    if (__builtin_add_overflow(liquid, shift, &liquid)) return fail(money::kTooLarge);
  }

  const auto [income, spending] = MORVA_TRY(c.query_one(
      kIncomeAndSpendingSql,
      [](const db::Row& r) { return std::pair<int64_t, int64_t>(r.i64(0), r.i64(1)); }, range.start,
      range.end));

  // The month_ fields and net_month cover the resolved range, whatever its length; without dates
  // that is the last 30 days.
  return DashboardSummary{
      .total_balance = cents_to_reais(liquid),
      .patrimony = cents_to_reais(patrimony),
      .month_income = cents_to_reais(income),
      .month_expense = cents_to_reais(spending),
      .net_month = cents_to_reais(income) - cents_to_reais(spending),
  };
}

}  // namespace morva::dashboard
