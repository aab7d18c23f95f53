/*
 * Works out how much of each budget is used. A month text becomes a half-open date range, spending
 * is summed over it either one category at a time or grouped for the whole month, and
 * budget_progress turns the sums into a remainder, a percentage and a status. Callers with one
 * budget go through load_budget_progress; callers with many can run month_spending and
 * month_budget_categories once and pass the results to budget_progress for each budget.
 * summarize_budgets then adds up finished results without touching the database.
 */
#include "commands/budgets/budget_progress.hpp"

#include <limits>

#include "support/dates.hpp"

namespace morva::budgets {
namespace {

// SQLite's own word for a sum that leaves 64 bits; only stored data far
// beyond the money bound can get there.
constexpr const char* kOverflow = "integer overflow";

// An addition can overflow only when both operands have the same sign, so the sign of b alone
// tells which limit was crossed.
int64_t saturating_add(int64_t a, int64_t b) {
  int64_t out;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Subtracting a negative b can only overflow upwards and a positive b only downwards, hence the
// reversed test compared with saturating_add.
int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// A zero or negative whole yields 0 instead of a division by zero; 4500 of 6000 gives 75.0.
double percent_of(int64_t part, int64_t whole) {
  return whole > 0 ? double(part) / double(whole) * 100.0 : 0.0;
}

// The month's first day and the next month's, as date texts.
Result<std::pair<std::string, std::string>> month_bounds(const std::string& month) {
  // The second bound is exclusive, so no month length is needed: "2024-12" gives 2024-12-01 and
  // 2025-01-01, and the queries keep dates from the first up to but not including the second.
  auto first = dates::parse(month + "-01");
  if (!first) return fail(kBadMonth);
  auto next = dates::add_months(*first, 1);
  if (!next.ok()) return fail(kNoNextMonth);
  return std::pair{dates::format(*first), dates::format(next)};
}

}  // namespace

// Any product other than "cards" is summed from transactions, the same split budget_progress makes
// when it picks a map. COALESCE turns the NULL that SUM gives over no rows into 0.
Result<int64_t> category_spent_in_month(db::Connection& c, const std::string& month,
                                        const std::string& product, const std::string& category_id,
                                        const std::string& category_name) {
  const auto [from, to] = MORVA_TRY(month_bounds(month));
  auto sum = [](const db::Row& r) { return r.i64(0); };
  if (product == "cards") {
    return c.query_one(R"(
SELECT COALESCE(SUM(amount_cents), 0) FROM card_transactions
 WHERE category = ?1 AND date >= ?2 AND date < ?3)",
                       sum, category_name, from, to);
  }
  // "+type" keeps the planner off the type index (every expense of all
  // time) and on the date index (one month of rows).
  return c.query_one(R"(
SELECT COALESCE(SUM(amount_cents), 0) FROM transactions
 WHERE +type = 'expense' AND COALESCE(status, 'confirmed') = 'confirmed'
   AND category = ?1 AND date >= ?2 AND date < ?3)",
                     sum, category_id, from, to);
}

// A category with no matching rows gets no entry in the maps, so readers must take a missing key
// as zero. IS NOT 'cards' also accepts a NULL product, which a plain <> would drop.
Result<MonthSpending> month_spending(db::Connection& c, const std::string& month) {
  const auto [from, to] = MORVA_TRY(month_bounds(month));
  MonthSpending out;
  // The same sums as category_spent_in_month, grouped, over the categories
  // the month's budgets name.
  MORVA_CHECK(c.for_each(
      R"(
SELECT category, COALESCE(SUM(amount_cents), 0) FROM transactions
 WHERE +type = 'expense' AND COALESCE(status, 'confirmed') = 'confirmed'
   AND date >= ?1 AND date < ?2
   AND category IN (SELECT bc.category_id FROM budget_categories bc
                      JOIN budgets b ON b.id = bc.budget_id
                     WHERE b.month = ?3 AND bc.product IS NOT 'cards')
 GROUP BY category)",
      [&](const db::Row& r) { out.bank_by_id[r.text(0)] = r.i64(1); }, from, to, month));
  MORVA_CHECK(c.for_each(
      R"(
SELECT category, COALESCE(SUM(amount_cents), 0) FROM card_transactions
 WHERE date >= ?1 AND date < ?2
   AND category IN (SELECT c.name FROM budget_categories bc
                      JOIN budgets b ON b.id = bc.budget_id
                      JOIN categories c ON c.id = bc.category_id
                     WHERE b.month = ?3 AND bc.product = 'cards')
 GROUP BY category)",
      [&](const db::Row& r) { out.cards_by_name[r.text(0)] = r.i64(1); }, from, to, month));
  return out;
}

namespace {

// The parameter first is the column where the product sits: 0 when the query selects only category
// columns, 1 when the budget id precedes them. Both queries must keep these four columns in this
// order. Spending starts at 0 and is filled in by budget_progress.
BudgetCategorySpend map_category_row(const db::Row& r, int first) {
  return BudgetCategorySpend{
      .product = r.text(first),
      .category_id = r.text(first + 1),
      .category_name = r.text(first + 2),
      .category_color = r.text(first + 3),
      .spent_cents = 0,
  };
}

}  // namespace

Result<BudgetWithProgress> load_budget_progress(db::Connection& c, const Budget& budget,
                                                const MonthSpending* spending) {
  // Every category row is read before any spending is summed.
  auto categories = MORVA_TRY(c.query_all(
      R"(
SELECT bc.product, bc.category_id, c.name, COALESCE(c.color, '#94a3b8')
  FROM budget_categories bc
  JOIN categories c ON c.id = bc.category_id
 WHERE bc.budget_id = ?1
 ORDER BY bc.product, c.name, bc.category_id)",
      [](const db::Row& r) { return map_category_row(r, 0); }, budget.id));
  return budget_progress(c, budget, std::move(categories), spending);
}

// Rows are appended as they arrive, so the ORDER BY decides the order inside each vector. The
// inner joins leave a budget without category rows out of the map altogether.
Result<std::unordered_map<std::string, std::vector<BudgetCategorySpend>>> month_budget_categories(
    db::Connection& c, const std::string& month) {
  std::unordered_map<std::string, std::vector<BudgetCategorySpend>> out;
  MORVA_CHECK(c.for_each(
      R"(
SELECT bc.budget_id, bc.product, bc.category_id, c.name, COALESCE(c.color, '#94a3b8')
  FROM budgets b
  JOIN budget_categories bc ON bc.budget_id = b.id
  JOIN categories c ON c.id = bc.category_id
 WHERE b.month = ?1
 ORDER BY bc.budget_id, bc.product, c.name, bc.category_id)",
      [&](const db::Row& r) { out[r.text(0)].push_back(map_category_row(r, 1)); }, month));
  return out;
}

Result<BudgetWithProgress> budget_progress(db::Connection& c, const Budget& budget,
                                           std::vector<BudgetCategorySpend> categories,
                                           const MonthSpending* spending) {
  int64_t spent = 0;
  // Without preloaded sums this runs one query per category; with them it only looks up a map,
  // keyed by name for cards and by id otherwise, as month_spending filled it.
  auto spent_of = [&](const BudgetCategorySpend& cat) -> Result<int64_t> {
    if (!spending)
      return category_spent_in_month(c, budget.month, cat.product, cat.category_id,
                                     cat.category_name);
    const auto& sums = cat.product == "cards" ? spending->cards_by_name : spending->bank_by_id;
    auto it = sums.find(cat.product == "cards" ? cat.category_name : cat.category_id);
    return it == sums.end() ? 0 : it->second;
  };
  for (auto& cat : categories) {
    cat.spent_cents = MORVA_TRY(spent_of(cat));
    // Overflow fails the command here, whereas summarize_budgets clamps: a single budget's figures
    // are either exact or refused.
    if (__builtin_add_overflow(spent, cat.spent_cents, &spent)) return fail(kOverflow);
  }
  int64_t remaining;
  // The remainder goes negative once the limit is passed: 10000 with 12500 spent leaves -2500.
  if (__builtin_sub_overflow(budget.amount_cents, spent, &remaining)) return fail(kOverflow);

  double used = percent_of(spent, budget.amount_cents);
  // "over" is tested first and compares cents, so spending exactly the limit is still "near". With
  // a limit of 10000 and a threshold of 90, 10001 is "over", 10000 and 9500 are "near", and 8000
  // is "healthy".
  std::string status = spent > budget.amount_cents              ? "over"
                       : used >= double(budget.alert_threshold) ? "near"
                                                                : "healthy";
  return BudgetWithProgress{
      .id = budget.id,
      .name = budget.name,
      .month = budget.month,
      .amount_cents = budget.amount_cents,
      .spent_cents = spent,
      .remaining_cents = remaining,
      .used_percent = used,
      .status = std::move(status),
      .alert_threshold = budget.alert_threshold,
      .notes = budget.notes,
      .categories = std::move(categories),
      .created_at = budget.created_at,
      .updated_at = budget.updated_at,
  };
}

// Relies on the status texts set by budget_progress; a status spelled differently would be counted
// nowhere.
BudgetSummary summarize_budgets(const std::string& month,
                                const std::vector<BudgetWithProgress>& budgets) {
  BudgetSummary s{.month = month};
  for (const auto& b : budgets) {
    s.total_budget_cents = saturating_add(s.total_budget_cents, b.amount_cents);
    s.total_spent_cents = saturating_add(s.total_spent_cents, b.spent_cents);
    if (b.status == "over") ++s.over_budget_count;
    if (b.status == "near") ++s.near_limit_count;
    if (b.status == "healthy") ++s.healthy_count;
  }
  s.total_remaining_cents = saturating_sub(s.total_budget_cents, s.total_spent_cents);
  // The percentage comes from the totals, not from averaging the budgets: 10000 of 10000 and 6000
  // of 30000 give 16000 of 40000, or 40, not 60.
  s.used_percent = percent_of(s.total_spent_cents, s.total_budget_cents);
  return s;
}

}  // namespace morva::budgets
