#include "commands/dashboard/dashboard.hpp"

#include <cmath>
#include <string_view>

#include "commands/dashboard/flow_sql.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/money.hpp"

namespace morva::dashboard {
namespace {

using money::cents_to_reais;

bool present(const std::optional<std::string>& s) {
  return s && !s->empty();
}

int64_t first_i64(const db::Row& r) {
  return r.i64(0);
}

// Where a query filters on the type, the test carries a unary + so SQLite
// reads the period through the date index instead of every row of one type.
constexpr std::string_view kCashFlowSql = R"sql(
SELECT t.date,
       )sql" MORVA_SQL_INCOME_AND_OUTFLOW_SUMS R"sql(
  FROM transactions t
  JOIN accounts a ON a.id = t.account_id
 WHERE a.is_active = 1 AND a.type NOT IN ('credit_card', 'credit')
   AND COALESCE(t.status, 'confirmed') = 'confirmed'
   AND t.date BETWEEN ?1 AND ?2
 GROUP BY t.date
 ORDER BY t.date ASC)sql";

constexpr std::string_view kCategoryExpensesSql = R"sql(
SELECT t.category, COALESCE(c.name, t.category), COALESCE(c.color, '#64748b'),
       SUM(t.amount_cents) AS total_cents
  FROM transactions t
  JOIN accounts a ON a.id = t.account_id
  LEFT JOIN categories c ON c.id = t.category
 WHERE a.is_active = 1 AND a.type NOT IN ('credit_card', 'credit')
   AND (+t.type = 'expense'
        OR (+t.type = 'transfer' AND NULLIF(t.transfer_destination_account_id, '') IS NULL))
   AND COALESCE(t.status, 'confirmed') = 'confirmed'
   AND t.date BETWEEN ?1 AND ?2
 GROUP BY t.category
HAVING SUM(t.amount_cents) > 0
 ORDER BY SUM(t.amount_cents) DESC)sql";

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
  FROM transactions t
  JOIN accounts a ON a.id = t.account_id
 WHERE a.is_active = 1 AND a.type NOT IN ('credit_card', 'credit') AND a.counts_as_patrimony = 0
   AND COALESCE(t.status, 'confirmed') = 'confirmed'
   AND t.date > ?1 AND t.date <= ?2)sql";

constexpr std::string_view kIncomeSql = R"sql(
SELECT COALESCE(SUM(t.amount_cents), 0)
  FROM transactions t
  JOIN accounts a ON a.id = t.account_id
 WHERE a.is_active = 1 AND a.type NOT IN ('credit_card', 'credit')
   AND +t.type = 'income'
   AND COALESCE(t.status, 'confirmed') = 'confirmed'
   AND t.date BETWEEN ?1 AND ?2)sql";

constexpr std::string_view kSpendingSql = R"sql(
SELECT COALESCE(SUM(t.amount_cents), 0)
  FROM transactions t
  JOIN accounts a ON a.id = t.account_id
 WHERE a.is_active = 1 AND a.type NOT IN ('credit_card', 'credit')
   AND (+t.type = 'expense'
        OR (+t.type = 'transfer' AND NULLIF(t.transfer_destination_account_id, '') IS NULL))
   AND COALESCE(t.status, 'confirmed') = 'confirmed'
   AND t.date BETWEEN ?1 AND ?2)sql";

}  // namespace

Result<DateRange> resolve_date_range(const std::optional<std::string>& date_from,
                                     const std::optional<std::string>& date_to,
                                     std::optional<int32_t> days) {
  const std::string today_text = clock::today();
  const dates::Date today = MORVA_TRY(dates::parse(today_text));
  int64_t back = 29;
  if (days) back = *days >= 2 ? int64_t(*days) - 1 : 0;
  // The count is 32-bit; a start before year 1 has no date to give.
  const int64_t reachable = dates::days_between(dates::Date{std::chrono::year(1) / 1 / 1}, today);
  if (back > reachable) return fail(kDaysOutOfRange);
  const std::string default_start = dates::format(dates::add_days(today, -back));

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
  if (grand == 0) return out;
  out.reserve(rows.size());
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

  int64_t liquid = MORVA_TRY(c.query_one(kLiquidBalanceSql, first_i64));
  const int64_t patrimony = MORVA_TRY(c.query_one(kPatrimonySql, first_i64));

  // Stored balances stand for today; carry them to the end of the range.
  if (range.end < today) {
    int64_t shift = MORVA_TRY(c.query_one(kBalanceShiftSql, first_i64, range.end, today));
    if (__builtin_sub_overflow(liquid, shift, &liquid)) return fail(money::kTooLarge);
  } else if (range.end > today) {
    int64_t shift = MORVA_TRY(c.query_one(kBalanceShiftSql, first_i64, today, range.end));
    if (__builtin_add_overflow(liquid, shift, &liquid)) return fail(money::kTooLarge);
  }

  const int64_t income = MORVA_TRY(c.query_one(kIncomeSql, first_i64, range.start, range.end));
  const int64_t spending = MORVA_TRY(c.query_one(kSpendingSql, first_i64, range.start, range.end));

  return DashboardSummary{
      .total_balance = cents_to_reais(liquid),
      .patrimony = cents_to_reais(patrimony),
      .month_income = cents_to_reais(income),
      .month_expense = cents_to_reais(spending),
      .net_month = cents_to_reais(income) - cents_to_reais(spending),
  };
}

}  // namespace morva::dashboard
