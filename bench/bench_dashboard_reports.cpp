// Dashboard views, the filtered statement and the account timeline on the
// heavy set, each through the real dispatcher with more argument shapes than
// bench_commands (longer ranges, one account, the last page, a search).
//
// usage: bench_dashboard_reports [runs [heavy|stress [keep]]]
//        (default 50 runs on heavy; min / median / p90 in ms)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset.hpp"
#include "db/connection.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"

using namespace morva;

using bench::check;

int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 50);
  auto scratch = bench::create_named_set("reports", argc, argv);

  // The busiest checking account, for the one-account statement.
  std::string account;
  {
    auto c = check(db::open_connection(), "open");
    account = check(c.query_one("SELECT t.account_id FROM transactions t JOIN accounts a ON "
                                "a.id = t.account_id WHERE a.type = 'checking' GROUP BY "
                                "t.account_id ORDER BY COUNT(*) DESC, t.account_id LIMIT 1",
                                [](const db::Row& r) { return r.text(0); }),
                    "account");
  }

  using Json = dispatch::Json;
  const std::vector<bench::CommandCase> cases = {
      {"get_dashboard_summary (30 days)", "get_dashboard_summary", Json::object(), "<= 20 ms"},
      {"get_dashboard_summary (last year)", "get_dashboard_summary",
       Json{{"dateFrom", "2025-01-01"}, {"dateTo", "2025-12-31"}}, "<= 20 ms"},
      {"get_cash_flow (30 days)", "get_cash_flow", Json::object(), "<= 20 ms"},
      {"get_cash_flow (365 days)", "get_cash_flow", Json{{"days", 365}}, "<= 20 ms"},
      {"get_category_expenses (30 days)", "get_category_expenses", Json::object(), ""},
      {"get_transactions_filtered month, page of 50", "get_transactions_filtered",
       Json{{"period", "month"}, {"page", 1}, {"pageSize", 50}}, "<= 10 ms"},
      {"get_transactions_filtered month, one account", "get_transactions_filtered",
       Json{{"period", "month"}, {"accountId", account}, {"page", 1}, {"pageSize", 50}},
       "<= 10 ms"},
      {"get_transactions_filtered all time, page of 50", "get_transactions_filtered",
       Json{{"period", "all"}, {"page", 1}, {"pageSize", 50}}, "<= 300 ms"},
      {"get_transactions_filtered all time, last page", "get_transactions_filtered",
       Json{{"period", "all"}, {"page", 1000}, {"pageSize", 50}}, "<= 300 ms"},
      {"get_transactions_filtered all time, search", "get_transactions_filtered",
       Json{{"period", "all"}, {"search", "padaria"}, {"page", 1}, {"pageSize", 50}}, "<= 300 ms"},
      {"get_accounts_with_timeline", "get_accounts_with_timeline", Json::object(), ""},
  };

  dispatch::CommandContext ctx;
  for (const auto& k : cases) bench::time_command(ctx, k, runs);
  scratch.finish(argc > 3 && std::string(argv[3]) == "keep");
  return 0;
}
