// The dashboard views through the dispatcher, on the ledger of
// report_fixture.hpp (today 2025-03-10). Expected figures are worked out from
// that table by hand.
#include "commands/dashboard/dashboard.hpp"

#include <map>

#include "commands/transactions/ledger.hpp"
#include "report_fixture.hpp"

namespace morva::testing {
namespace {

using Json = dispatch::Json;

class DashboardTest : public ReportTest {};

// The hand-worked stored balances of the ledger are the recomputation's own.
TEST_F(DashboardTest, LedgerBalancesMatchTheRecomputation) {
  auto balances = [&] {
    std::vector<std::pair<std::string, int64_t>> out;
    auto r = conn.for_each("SELECT id, balance_cents FROM accounts ORDER BY id",
                           [&](const db::Row& row) { out.emplace_back(row.text(0), row.i64(1)); });
    EXPECT_TRUE(r) << r.error().text;
    return out;
  };
  auto before = balances();
  ASSERT_TRUE(transactions::recompute_account_balances(conn));
  EXPECT_EQ(balances(), before);
}

// Liquid balance now: acc-a 450500 + acc-b 28500 = 479000 (acc-p counts as
// patrimony, acc-old is inactive, card and credit accounts are out).
TEST_F(DashboardTest, SummaryMovesTheLiquidBalanceToTheEndOfTheRange) {
  struct Case {
    Json args;
    double total_balance, income, expense;
  } cases[] = {
      // Default range 2025-02-09..2025-03-10: income t1 + t10 (patrimony
      // accounts count in income); spending t2 + t5 (no destination) + t6 + t9.
      {Json::object(), 4790.0, 6000.0, 210.0},
      // Yesterday: today's confirmed t6 (-2500) taken back out.
      {{{"dateTo", "2025-03-09"}}, 4815.0, 6000.0, 185.0},
      // Back to 2025-03-04: t3 out and t4 in cancel, t5, t6, t9 undone;
      // scheduled t14 never counted. acc-a then held 488000, acc-b 0.
      {{{"dateTo", "2025-03-04"}}, 4880.0, 6000.0, 120.0},
      // A week ahead: the confirmed t8 (+20000) is added, pending t7 is not.
      {{{"dateTo", "2025-03-17"}}, 4990.0, 6200.0, 210.0},
      // A whole month, both ends included (t2 on the 1st).
      {{{"dateFrom", "2025-03-01"}, {"dateTo", "2025-03-31"}}, 4990.0, 1200.0, 210.0},
      // Empty texts count as absent.
      {{{"dateFrom", ""}, {"dateTo", ""}}, 4790.0, 6000.0, 210.0},
      // Ends given the wrong way round are swapped.
      {{{"dateFrom", "2025-03-31"}, {"dateTo", "2025-03-01"}}, 4990.0, 1200.0, 210.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto s = ok("get_dashboard_summary", c.args);
    EXPECT_DOUBLE_EQ(s["total_balance"].get<double>(), c.total_balance);
    EXPECT_DOUBLE_EQ(s["patrimony"].get<double>(), 1000.0);
    EXPECT_DOUBLE_EQ(s["month_income"].get<double>(), c.income);
    EXPECT_DOUBLE_EQ(s["month_expense"].get<double>(), c.expense);
    EXPECT_DOUBLE_EQ(s["net_month"].get<double>(), c.income - c.expense);
  }
}

TEST_F(DashboardTest, SummaryFieldsAndNegativeNet) {
  // The reply keeps the record's field order.
  auto raw = call("get_dashboard_summary", {{"dateFrom", "2025-03-03"}, {"dateTo", "2025-03-10"}});
  EXPECT_EQ(raw.body, R"({"total_balance":4790.0,"patrimony":1000.0,"month_income":0.0,)"
                      R"("month_expense":90.0,"net_month":-90.0})");
}

TEST_F(DashboardTest, CashFlowPerDayWithRunningNet) {
  auto points = ok("get_cash_flow");
  // Default: the last 30 days. 2025-03-05 holds only a transfer between own
  // accounts: listed with zeros.
  std::vector<std::tuple<std::string, double, double, double>> want = {
      {"2025-02-20", 5000.0, 0.0, 5000.0}, {"2025-03-01", 0.0, 120.0, 4880.0},
      {"2025-03-02", 1000.0, 0.0, 5880.0}, {"2025-03-05", 0.0, 0.0, 5880.0},
      {"2025-03-08", 0.0, 50.0, 5830.0},   {"2025-03-09", 0.0, 15.0, 5815.0},
      {"2025-03-10", 0.0, 25.0, 5790.0},
  };
  ASSERT_EQ(points.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(points[i]["date"], std::get<0>(want[i]));
    EXPECT_DOUBLE_EQ(points[i]["income"].get<double>(), std::get<1>(want[i]));
    EXPECT_DOUBLE_EQ(points[i]["expense"].get<double>(), std::get<2>(want[i]));
    EXPECT_DOUBLE_EQ(points[i]["balance"].get<double>(), std::get<3>(want[i]));
  }
}

TEST_F(DashboardTest, CashFlowRanges) {
  auto dates_of = [&](Json args) {
    std::vector<std::string> out;
    for (const auto& p : ok("get_cash_flow", args)) out.push_back(p["date"]);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(dates_of({{"days", 7}}), (V{"2025-03-05", "2025-03-08", "2025-03-09", "2025-03-10"}));
  EXPECT_EQ(dates_of({{"days", 2}}), (V{"2025-03-09", "2025-03-10"}));
  for (int d : {1, 0, -5}) EXPECT_EQ(dates_of({{"days", d}}), (V{"2025-03-10"})) << d;
  // A start after today is swapped with today: today up to 2030-01-01.
  auto later = ok("get_cash_flow", {{"dateFrom", "2030-01-01"}});
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[1]["date"], "2025-03-15");
  EXPECT_DOUBLE_EQ(later[0]["balance"].get<double>(), -25.0);
  EXPECT_DOUBLE_EQ(later[1]["balance"].get<double>(), 175.0);
  // A count whose start would fall before year 1 is refused; the largest
  // count that still fits is answered.
  EXPECT_EQ(error("get_cash_flow", {{"days", 2147483647}}), dashboard::kDaysOutOfRange);
  EXPECT_EQ(dates_of({{"days", 739320}}).size(), 7u);
  EXPECT_EQ(error("get_cash_flow", {{"days", 739321}}), dashboard::kDaysOutOfRange);
  // Fractions and other JSON types never reach the command.
  EXPECT_FALSE(call("get_cash_flow", {{"days", 1.5}}).ok);
  EXPECT_FALSE(call("get_cash_flow", {{"dateFrom", 5}}).ok);
}

TEST_F(DashboardTest, CategoryExpensesWithShares) {
  auto rows = ok("get_category_expenses");
  // Food t2 + t6 = 14500, transport t5 = 5000, the unknown text t9 = 1500 of
  // 21000: 69.05 -> 69, 23.81 -> 24, 7.14 -> 7.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Json{{"category_id", "cat-food"},
                           {"category_name", "Alimentacao"},
                           {"color", "#f97316"},
                           {"total", 145.0},
                           {"percentage", 69.0}}));
  EXPECT_EQ(rows[1]["category_id"], "cat-transport");
  EXPECT_DOUBLE_EQ(rows[1]["total"].get<double>(), 50.0);
  EXPECT_DOUBLE_EQ(rows[1]["percentage"].get<double>(), 24.0);
  EXPECT_EQ(rows[2], (Json{{"category_id", "cat-ghost"},
                           {"category_name", "cat-ghost"},
                           {"color", "#64748b"},
                           {"total", 15.0},
                           {"percentage", 7.0}}));
  // A range with no spending gives an empty list.
  EXPECT_EQ(ok("get_category_expenses", {{"dateFrom", "2024-01-01"}, {"dateTo", "2024-01-31"}}),
            Json::array());
}

TEST_F(DashboardTest, CategoryPercentagesRoundHalvesUp) {
  tx({"r1", "acc-a", "2025-01-10", "expense", 1, "confirmed", "cat-health"});
  tx({"r2", "acc-a", "2025-01-10", "expense", 1, "confirmed", "cat-leisure"});
  tx({"r3", "acc-b", "2025-01-10", "expense", 6, "confirmed", "cat-education"});
  // A category whose rows add up to zero or less is left out (and is not
  // part of the whole).
  tx({"r4", "acc-b", "2025-01-10", "expense", -5, "confirmed", "cat-housing"});
  auto rows = ok("get_category_expenses", {{"dateFrom", "2025-01-10"}, {"dateTo", "2025-01-10"}});
  std::map<std::string, double> pct;
  for (const auto& r : rows) pct[r["category_id"]] = r["percentage"];
  EXPECT_EQ(pct, (std::map<std::string, double>{
                     {"cat-education", 75.0}, {"cat-health", 13.0}, {"cat-leisure", 13.0}}));
  EXPECT_EQ(rows[0]["category_id"], "cat-education");
  EXPECT_DOUBLE_EQ(rows[1]["total"].get<double>(), 0.01);
}

}  // namespace
}  // namespace morva::testing
