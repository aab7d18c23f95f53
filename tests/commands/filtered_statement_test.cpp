// The filtered statement through the dispatcher, on the ledger of
// report_fixture.hpp (today 2025-03-10). Running balances are worked out by
// hand from that table.
#include "commands/reports/filtered_statement.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "report_fixture.hpp"

namespace morva::testing {
namespace {

using Json = dispatch::Json;
using Rows = std::vector<std::pair<std::string, double>>;

class FilteredStatementTest : public ReportTest {
 protected:
  Json page(Json args) {
    if (!args.contains("page")) args["page"] = 1;
    if (!args.contains("pageSize")) args["pageSize"] = 50;
    return ok("get_transactions_filtered", args);
  }
  // Each item as (id, running balance), in the page's order.
  static Rows rows(const Json& p) {
    Rows out;
    for (const auto& it : p["items"]) out.emplace_back(it["id"], it["running_balance"]);
    return out;
  }
  static std::vector<std::string> ids(const Json& p) {
    std::vector<std::string> out;
    for (const auto& it : p["items"]) out.push_back(it["id"]);
    return out;
  }
};

// All accounts, March. Opening at 2025-03-01: the stored balances of the
// active bank accounts (579000) less their confirmed rows up to today
// (579000) plus those before the 1st (t1 500000). Transfers between own
// accounts move nothing; every status moves the page's running balance.
TEST_F(FilteredStatementTest, MonthOverAllAccounts) {
  auto p = page({{"period", "month"}});
  EXPECT_EQ(p["total"], 11);  // every March row but the card and credit ones
  EXPECT_EQ(p["total_pages"], 1);
  EXPECT_EQ(p["page"], 1);
  EXPECT_DOUBLE_EQ(p["opening_balance"].get<double>(), 5000.0);
  EXPECT_EQ(rows(p), (Rows{{"t8", 5780.0},
                           {"t7", 5580.0},  // pending
                           {"t6", 5680.0},
                           {"t14", 5705.0},  // scheduled
                           {"t9", 5745.0},
                           {"t5", 5760.0},  // transfer without destination
                           {"t4", 5810.0},
                           {"t3", 5810.0},
                           {"t11", 5810.0},  // inactive account: listed
                           {"t10", 5880.0},
                           {"t2", 4880.0}}));
}

// The month view follows SQLite's reading of each date: a stored
// "2025-02-30" stays in February, a time after the date keeps its day.
TEST_F(FilteredStatementTest, MonthFollowsSqliteDateReading) {
  tx({"e1", "acc-a", "2025-02-30", "expense", 100, "pending"});
  tx({"e2", "acc-a", "2025-02-28", "expense", 100, "pending"});
  tx({"e3", "acc-a", "2025-04-01", "expense", 100, "pending"});
  tx({"e4", "acc-a", "2025-03-31 23:59", "expense", 100, "pending"});
  auto got = ids(page({{"period", "month"}, {"accountId", "acc-a"}, {"search", "Linha e"}}));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"e4"}));
}

TEST_F(FilteredStatementTest, ItemFields) {
  auto p = page({{"period", "month"}, {"search", "Padaria"}});
  ASSERT_EQ(p["items"].size(), 1u);
  auto raw = call("get_transactions_filtered",
                  {{"period", "month"}, {"search", "Padaria"}, {"page", 1}, {"pageSize", 10}});
  ASSERT_TRUE(raw.ok);
  int64_t rowid = count("SELECT rowid FROM transactions WHERE id = 't6'");
  char key[32];
  std::snprintf(key, sizeof key, "%020lld", static_cast<long long>(rowid));
  EXPECT_EQ(
      raw.body,
      std::string(R"({"items":[{"id":"t6","account_id":"acc-a","account_name":"Conta A",)"
                  R"("account_bank_slug":"nubank","category_id":"cat-food",)"
                  R"("category_name":"Alimentacao","category_color":"#f97316",)"
                  R"("type":"expense","amount":25.0,"date":"2025-03-10",)"
                  R"("description":"Padaria 50%","notes":null,)"
                  R"("transfer_destination_account_id":null,"transfer_link_id":null,)"
                  R"("transfer_role":null,"transfer_kind":null,"recurrence_group_id":null,)"
                  R"("recurrence_type":"single","status":"confirmed","running_balance":4975.0,)"
                  R"("display_order_key":"2025-03-10|2025-01-01T00:00:00+00:00|)") +
          key + R"(|t6"}],"total":1,"page":1,"total_pages":1,"opening_balance":5000.0})");
}

TEST_F(FilteredStatementTest, DisplayOrderKeyAndNegativeAmount) {
  auto r = conn.execute(
      "INSERT INTO transactions (rowid, id, account_id, type, amount_cents, description, "
      "category, date, created_at) VALUES (42, 'abc', 'acc-a', 'expense', -700, 'Estorno', "
      "'cat-food', '2024-03-05', '2024-03-05T10:00:00+00:00')");
  ASSERT_TRUE(r) << r.error().text;
  // As the recomputation would leave it.
  ASSERT_TRUE(conn.execute("UPDATE accounts SET balance_cents = 449800 WHERE id = 'acc-a'"));
  auto p = page({{"period", "custom"}, {"dateFrom", "2024-03-01"}, {"dateTo", "2024-03-31"}});
  ASSERT_EQ(p["items"].size(), 1u);
  const auto& it = p["items"][0];
  EXPECT_EQ(it["display_order_key"],
            "2024-03-05|2024-03-05T10:00:00+00:00|00000000000000000042|abc");
  // The amount is shown without sign and an expense lowers the balance by it.
  EXPECT_DOUBLE_EQ(it["amount"].get<double>(), 7.0);
  EXPECT_DOUBLE_EQ(it["running_balance"].get<double>(), -7.0);
}

// Account view: the receiving row of a transfer raises the balance, the
// sending one and a transfer without role lower it.
TEST_F(FilteredStatementTest, AccountViewWithTransfers) {
  auto a = page({{"period", "month"}, {"accountId", "acc-a"}});
  EXPECT_EQ(a["total"], 7);
  EXPECT_DOUBLE_EQ(a["opening_balance"].get<double>(), 5000.0);
  EXPECT_EQ(rows(a), (Rows{{"t8", 4565.0},
                           {"t7", 4365.0},
                           {"t6", 4465.0},
                           {"t14", 4490.0},
                           {"t5", 4530.0},
                           {"t3", 4580.0},
                           {"t2", 4880.0}}));
  auto b = page({{"period", "month"}, {"accountId", "acc-b"}});
  EXPECT_DOUBLE_EQ(b["opening_balance"].get<double>(), 0.0);
  EXPECT_EQ(rows(b), (Rows{{"t9", 285.0}, {"t4", 300.0}}));

  // A stored balance that differs from its rows carries the difference.
  ASSERT_TRUE(conn.execute("UPDATE accounts SET balance_cents = 28600 WHERE id = 'acc-b'"));
  b = page({{"period", "month"}, {"accountId", "acc-b"}});
  EXPECT_DOUBLE_EQ(b["opening_balance"].get<double>(), 1.0);
}

TEST_F(FilteredStatementTest, PeriodKinds) {
  struct Case {
    Json args;
    int total;
    double opening;
    std::string oldest;   // last item
    double oldest_after;  // its running balance
  } cases[] = {
      // Today only; opening is the balance at the start of today: t1 - t2 +
      // t10 - t5 - t9 (t11's account is inactive, t14 is scheduled).
      {{{"period", "day"}}, 1, 5815.0, "t6", 5790.0},
      // Six days back (2025-03-04) with no upper bound: future rows too.
      {{{"period", "week"}}, 8, 5880.0, "t3", 5880.0},
      // Both ends included.
      {{{"period", "custom"}, {"dateFrom", "2025-03-05"}, {"dateTo", "2025-03-09"}},
       5,
       5880.0,
       "t3",
       5880.0},
      // No period start: every row of the scope, from 0.
      {{{"period", "custom"}, {"dateFrom", "2025-03-05"}}, 12, 0.0, "t1", 5000.0},
      {{{"period", "Day"}}, 12, 0.0, "t1", 5000.0},
      {{{"period", "all"}}, 12, 0.0, "t1", 5000.0},
      // A start after today: the confirmed t8 (2025-03-15) comes before it,
      // the pending t7 does not count.
      {{{"period", "custom"}, {"dateFrom", "2025-03-16"}, {"dateTo", "2025-03-31"}},
       0,
       5990.0,
       "",
       0.0},
      {{{"period", "custom"},
        {"accountId", "acc-a"},
        {"dateFrom", "2025-03-15"},
        {"dateTo", "2025-03-31"}},
       1,
       4505.0,  // t8 is on the start day itself: not before it
       "t8",
       4705.0},
      // Reversed custom ends are not swapped: nothing is listed, the opening
      // is still taken at dateFrom.
      {{{"period", "custom"}, {"dateFrom", "2025-03-09"}, {"dateTo", "2025-03-05"}},
       0,
       5830.0,
       "",
       0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto p = page(c.args);
    EXPECT_EQ(p["total"], c.total);
    EXPECT_EQ(p["total_pages"], 1);
    EXPECT_DOUBLE_EQ(p["opening_balance"].get<double>(), c.opening);
    ASSERT_EQ(p["items"].size(), size_t(c.total));
    if (c.total == 0) continue;
    EXPECT_EQ(p["items"].back()["id"], c.oldest);
    EXPECT_DOUBLE_EQ(p["items"].back()["running_balance"].get<double>(), c.oldest_after);
  }
}

TEST_F(FilteredStatementTest, WeekStartFollowsTheLocalClock) {
  // 22:30 on the 10th in São Paulo is already the 11th in UTC; 144 hours
  // back is the 4th locally (the 5th in UTC).
  tx({"w1", "acc-a", "2025-03-04", "expense", 100});
  clock::set_start(*clock::parse_rfc3339("2025-03-10T22:30:00-03:00"));
  auto p = page({{"period", "week"}});
  EXPECT_EQ(p["total"], 9);
  EXPECT_EQ(p["items"].back()["id"], "w1");
}

TEST_F(FilteredStatementTest, Paging) {
  // Page size 4 over the 11 March rows: pages of 4, 4 and 3. Each page
  // carries the opening balance through its own rows only.
  auto p1 = page({{"period", "month"}, {"pageSize", 4}});
  EXPECT_EQ(p1["total"], 11);
  EXPECT_EQ(p1["total_pages"], 3);
  EXPECT_EQ(rows(p1), (Rows{{"t8", 5035.0}, {"t7", 4835.0}, {"t6", 4935.0}, {"t14", 4960.0}}));
  auto p3 = page({{"period", "month"}, {"pageSize", 4}, {"page", 3}});
  EXPECT_EQ(rows(p3), (Rows{{"t11", 5810.0}, {"t10", 5880.0}, {"t2", 4880.0}}));
  auto p4 = page({{"period", "month"}, {"pageSize", 4}, {"page", 4}});
  EXPECT_TRUE(p4["items"].empty());
  EXPECT_EQ(p4["total"], 11);
  EXPECT_EQ(p4["page"], 4);
  // A page below 1 reads page 1 and echoes the value given.
  for (int n : {0, -3}) {
    auto p = page({{"period", "month"}, {"pageSize", 4}, {"page", n}});
    EXPECT_EQ(rows(p), rows(p1)) << n;
    EXPECT_EQ(p["page"], n);
  }
  auto low =
      page({{"period", "month"}, {"pageSize", 4}, {"page", std::numeric_limits<int64_t>::min()}});
  EXPECT_EQ(ids(low), ids(p1));
  // Exactly one page of 11.
  EXPECT_EQ(page({{"period", "month"}, {"pageSize", 11}})["total_pages"], 1);
  EXPECT_EQ(page({{"period", "month"}, {"pageSize", 10}})["total_pages"], 2);
  EXPECT_EQ(page({{"period", "month"}, {"pageSize", 100000}})["total"], 11);
}

TEST_F(FilteredStatementTest, PageArgumentsOutOfRange) {
  for (int64_t size :
       {int64_t(0), int64_t(-1), int64_t(100001), std::numeric_limits<int64_t>::max()}) {
    EXPECT_EQ(
        error("get_transactions_filtered", {{"period", "month"}, {"page", 1}, {"pageSize", size}}),
        reports::kBadPageSize)
        << size;
  }
  EXPECT_EQ(error("get_transactions_filtered", {{"period", "month"},
                                                {"page", std::numeric_limits<int64_t>::max()},
                                                {"pageSize", 100000}}),
            reports::kPageOutOfRange);
  // Far past the end but within range: simply empty.
  auto far = page({{"period", "month"}, {"page", int64_t(1) << 40}, {"pageSize", 1000}});
  EXPECT_TRUE(far["items"].empty());
  // Required keys and integer types are the dispatcher's business.
  EXPECT_FALSE(call("get_transactions_filtered", {{"page", 1}, {"pageSize", 5}}).ok);
  EXPECT_FALSE(call("get_transactions_filtered", {{"period", "month"}, {"pageSize", 5}}).ok);
  EXPECT_FALSE(
      call("get_transactions_filtered", {{"period", "month"}, {"page", 1.5}, {"pageSize", 5}}).ok);
  EXPECT_FALSE(
      call("get_transactions_filtered", {{"period", "month"}, {"page", nullptr}, {"pageSize", 5}})
          .ok);
}

TEST_F(FilteredStatementTest, SearchAndCategoryFilters) {
  using V = std::vector<std::string>;
  // % in the search text is a wildcard: "50%" finds every "50".
  EXPECT_EQ(ids(page({{"period", "all"}, {"search", "50%"}})), (V{"t6", "t5"}));
  // Letter case is ignored for A to Z; category names are searched too.
  EXPECT_EQ(ids(page({{"period", "all"}, {"search", "mercado"}})), (V{"t2"}));
  EXPECT_EQ(ids(page({{"period", "month"}, {"search", "ALIMENT"}})), (V{"t6", "t14", "t11", "t2"}));
  // An empty text still applies its condition, which every row passes.
  EXPECT_EQ(page({{"period", "all"}, {"search", ""}})["total"], 12);
  // The search narrows the running balance to the rows it keeps.
  auto s = page({{"period", "month"}, {"search", "poupan"}});
  EXPECT_EQ(rows(s), (Rows{{"t4", 5000.0}, {"t3", 5000.0}}));
  auto sa = page({{"period", "month"}, {"search", "poupan"}, {"accountId", "acc-a"}});
  EXPECT_EQ(rows(sa), (Rows{{"t3", 4700.0}}));

  // A category filter matches the id exactly, never its children.
  ASSERT_TRUE(conn.execute(
      "INSERT INTO categories (id, name, color, type, product, parent_id) "
      "VALUES ('cat-bakery', 'Padarias', '#000000', 'expense', 'transactions', 'cat-food')"));
  tx({"c1", "acc-a", "2025-03-07", "expense", 300, "confirmed", "cat-bakery"});
  EXPECT_EQ(ids(page({{"period", "month"}, {"categoryId", "cat-food"}})),
            (V{"t6", "t14", "t11", "t2"}));
  EXPECT_EQ(ids(page({{"period", "month"}, {"categoryId", "cat-bakery"}})), (V{"c1"}));
  EXPECT_EQ(page({{"period", "month"}, {"categoryId", ""}})["total"], 0);
}

TEST_F(FilteredStatementTest, OpeningBalanceScope) {
  // Confirmed rows of card accounts and inactive accounts before the start
  // leave the all-accounts opening balance alone; pending ones count nowhere.
  tx({"o1", "acc-card", "2025-02-01", "expense", 99900, "confirmed"});
  tx({"o2", "acc-old", "2025-02-01", "income", 77700, "confirmed"});
  tx({"o3", "acc-a", "2025-02-02", "expense", 11100, "pending"});
  EXPECT_DOUBLE_EQ(page({{"period", "month"}})["opening_balance"].get<double>(), 5000.0);
  // A pending row moves the running balance of its page only.
  auto feb = page({{"period", "custom"}, {"dateFrom", "2025-02-01"}, {"dateTo", "2025-02-28"}});
  EXPECT_DOUBLE_EQ(feb["opening_balance"].get<double>(), 0.0);
  EXPECT_EQ(rows(feb), (Rows{{"t1", 5666.0}, {"o3", 666.0}, {"o2", 777.0}}));
}

TEST_F(FilteredStatementTest, UnknownAccountAndEmptyResult) {
  EXPECT_EQ(error("get_transactions_filtered",
                  {{"period", "month"}, {"accountId", "nope"}, {"page", 1}, {"pageSize", 5}}),
            "Query returned no rows");
  auto p = page({{"period", "all"}, {"accountId", "nope"}});
  EXPECT_EQ(p["total"], 0);
  EXPECT_EQ(p["total_pages"], 1);
  EXPECT_TRUE(p["items"].empty());
  EXPECT_DOUBLE_EQ(p["opening_balance"].get<double>(), 0.0);
}

// Running balances at the edge of whole cents: a page fails when any of its
// balances, walked from the oldest row, leaves the range, even where the
// newest is back inside it; at the range's edge it still answers.
TEST_F(FilteredStatementTest, RunningBalancesAtTheEdgeOfTheRange) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kHalf = int64_t(5) * 1000 * 1000 * 1000 * 1000 * 1000 * 1000;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int64_t>> oldest_first;  // type, cents
    bool fails;
  };
  const Case cases[] = {
      {"passes the top on the way",
       {{"income", kHalf}, {"income", kHalf}, {"expense", kHalf}},
       true},
      {"reaches the top and comes back", {{"income", kMax}, {"expense", kMax}}, false},
      {"an amount with no magnitude",
       {{"income", 5}, {"expense", std::numeric_limits<int64_t>::min()}},
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string account = "acc-edge-" + std::to_string(++n);
    ASSERT_TRUE(
        conn.execute("INSERT INTO accounts (id, name, type, created_at, updated_at) "
                     "VALUES (?1, ?1, 'checking', 't', 't')",
                     account));
    int day = 1;
    for (const auto& [type, cents] : c.oldest_first) {
      char date[16];
      std::snprintf(date, sizeof date, "2024-01-%02d", day);
      tx({account + "-" + std::to_string(day++), account, date, type, cents});
    }
    Json args = {{"period", "all"}, {"accountId", account}, {"page", 1}, {"pageSize", 50}};
    if (c.fails) {
      EXPECT_EQ(error("get_transactions_filtered", args), "Valor acima do limite permitido");
    } else {
      auto p = page(args);
      EXPECT_EQ(rows(p), (Rows{{account + "-2", 0.0}, {account + "-1", double(kMax) / 100.0}}));
    }
  }
}

}  // namespace
}  // namespace morva::testing
