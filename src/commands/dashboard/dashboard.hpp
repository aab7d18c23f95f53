#pragma once
// The dashboard's three read-only views: the summary of a period, the daily
// cash flow and spending by category. They count confirmed rows of active
// bank accounts (cards and credit lines left out) and give money in reais.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::dashboard {

struct CashFlowPoint {
  std::string date;
  double income = 0;
  double expense = 0;
  double balance = 0;
};
MORVA_RECORD(CashFlowPoint, "CashFlowPoint", MORVA_F(date), MORVA_F(income), MORVA_F(expense),
             MORVA_F(balance))

struct CategoryExpense {
  std::string category_id;
  std::string category_name;
  std::string color;
  double total = 0;
  double percentage = 0;
};
MORVA_RECORD(CategoryExpense, "CategoryExpense", MORVA_F(category_id), MORVA_F(category_name),
             MORVA_F(color), MORVA_F(total), MORVA_F(percentage))

struct DashboardSummary {
  double total_balance = 0;
  double patrimony = 0;
  double month_income = 0;
  double month_expense = 0;
  double net_month = 0;
};
MORVA_RECORD(DashboardSummary, "DashboardSummary", MORVA_F(total_balance), MORVA_F(patrimony),
             MORVA_F(month_income), MORVA_F(month_expense), MORVA_F(net_month))

inline constexpr const char* kDaysOutOfRange = "Quantidade de dias fora do limite permitido";

struct DateRange {
  std::string start;
  std::string end;
};

// The closed range of a view: the given texts (empty counts as absent), else
// the last `days` days (30 without a count) up to today; swapped when the
// start is after the end. A count reaching before year 1 is refused.
Result<DateRange> resolve_date_range(const std::optional<std::string>& date_from,
                                     const std::optional<std::string>& date_to,
                                     std::optional<int32_t> days);

Result<std::vector<CashFlowPoint>> get_cash_flow(db::Connection& c, std::optional<int32_t> days,
                                                 std::optional<std::string> date_from,
                                                 std::optional<std::string> date_to);
Result<std::vector<CategoryExpense>> get_category_expenses(db::Connection& c,
                                                           std::optional<std::string> date_from,
                                                           std::optional<std::string> date_to);
Result<DashboardSummary> get_dashboard_summary(db::Connection& c,
                                               std::optional<std::string> date_from,
                                               std::optional<std::string> date_to);

}  // namespace morva::dashboard
