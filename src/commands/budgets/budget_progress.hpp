#pragma once
// What a budget has spent in its month, category by category, its status,
// and the summary of a month's budgets. Reads only.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::budgets {

// One row of `budgets`.
struct Budget {
  std::string id;
  std::string name;
  std::string month;
  int64_t amount_cents = 0;
  int64_t alert_threshold = 90;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
};

struct BudgetCategorySpend {
  std::string product;
  std::string category_id;
  std::string category_name;
  std::string category_color;
  int64_t spent_cents = 0;
};
MORVA_RECORD(BudgetCategorySpend, "BudgetCategorySpend", MORVA_F(product), MORVA_F(category_id),
             MORVA_F(category_name), MORVA_F(category_color), MORVA_F(spent_cents))

struct BudgetWithProgress {
  std::string id;
  std::string name;
  std::string month;
  int64_t amount_cents = 0;
  int64_t spent_cents = 0;
  int64_t remaining_cents = 0;
  double used_percent = 0;
  std::string status;
  int64_t alert_threshold = 90;
  std::optional<std::string> notes;
  std::vector<BudgetCategorySpend> categories;
  std::string created_at;
  std::string updated_at;
};
MORVA_RECORD(BudgetWithProgress, "BudgetWithProgress", MORVA_F(id), MORVA_F(name), MORVA_F(month),
             MORVA_F(amount_cents), MORVA_F(spent_cents), MORVA_F(remaining_cents),
             MORVA_F(used_percent), MORVA_F(status), MORVA_F(alert_threshold), MORVA_F(notes),
             MORVA_F(categories), MORVA_F(created_at), MORVA_F(updated_at))

struct BudgetSummary {
  std::string month;
  int64_t total_budget_cents = 0;
  int64_t total_spent_cents = 0;
  int64_t total_remaining_cents = 0;
  double used_percent = 0;
  int64_t over_budget_count = 0;
  int64_t near_limit_count = 0;
  int64_t healthy_count = 0;
};
MORVA_RECORD(BudgetSummary, "BudgetSummary", MORVA_F(month), MORVA_F(total_budget_cents),
             MORVA_F(total_spent_cents), MORVA_F(total_remaining_cents), MORVA_F(used_percent),
             MORVA_F(over_budget_count), MORVA_F(near_limit_count), MORVA_F(healthy_count))

struct BudgetsOfMonth {
  std::string month;
  BudgetSummary summary;
  std::vector<BudgetWithProgress> budgets;
};
MORVA_RECORD(BudgetsOfMonth, "BudgetsOfMonth", MORVA_F(month), MORVA_F(summary), MORVA_F(budgets))

inline constexpr const char* kBadMonth = "Mes invalido. Use o formato YYYY-MM.";
inline constexpr const char* kNoNextMonth = "Nao foi possivel calcular o proximo mes.";

// Spending of one category in `month` ("YYYY-MM"): card purchases of any
// status matched by category name for "cards"; confirmed bank expenses
// matched by category id otherwise.
Result<int64_t> category_spent_in_month(db::Connection& c, const std::string& month,
                                        const std::string& product, const std::string& category_id,
                                        const std::string& category_name);
// The spending of every category the budgets of `month` name, read in one
// pass per product: a month of many budgets costs what its rows cost.
struct MonthSpending {
  std::unordered_map<std::string, int64_t> bank_by_id;
  std::unordered_map<std::string, int64_t> cards_by_name;
};
Result<MonthSpending> month_spending(db::Connection& c, const std::string& month);
// With `spending` (of the budget's month) the sums come from it.
Result<BudgetWithProgress> load_budget_progress(db::Connection& c, const Budget& budget,
                                                const MonthSpending* spending = nullptr);
// The categories of every budget of `month`, by budget id, each budget's in
// the order load_budget_progress reads them: one query for the whole month.
Result<std::unordered_map<std::string, std::vector<BudgetCategorySpend>>> month_budget_categories(
    db::Connection& c, const std::string& month);
// The progress of `budget` over the categories given.
Result<BudgetWithProgress> budget_progress(db::Connection& c, const Budget& budget,
                                           std::vector<BudgetCategorySpend> categories,
                                           const MonthSpending* spending);
BudgetSummary summarize_budgets(const std::string& month,
                                const std::vector<BudgetWithProgress>& budgets);

}  // namespace morva::budgets
