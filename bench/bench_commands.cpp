// Commands end to end through the real dispatcher on the heavy set: JSON
// arguments in, JSON text out, as morva-exec and the shell call them. A
// command not in the table yet prints "not available".
//
// usage: bench_commands [runs [heavy|stress]]   (default 50 runs, heavy)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "support/clock.hpp"

using namespace morva;

using bench::check;

int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 50);
  auto scratch = bench::create_named_set("commands", argc, argv);

  bench::CommandSession session;
  auto& ctx = session.ctx;

  // A checking account of the set, for the new rows.
  const auto account = bench::checking_accounts(session.connection(), 1)[0];
  const std::string today = clock::today();
  using Json = dispatch::Json;
  const std::vector<bench::CommandCase> cases = {
      {"create_transaction (expense, today)", "create_transaction",
       Json{{"input",
             {{"account_id", account},
              {"transaction_type", "expense"},
              {"amount_cents", 1234},
              {"description", "Padaria"},
              {"category", "cat-food"},
              {"date", today},
              {"status", "confirmed"}}}},
       "<= 15 ms"},
      {"get_transactions (page of 50)", "get_transactions", Json{{"limit", 50}, {"offset", 0}},
       "<= 3 ms"},
      {"get_accounts", "get_accounts", Json::object(), "<= 3 ms"},
      {"get_dashboard_summary (last 30 days)", "get_dashboard_summary", Json::object(), "<= 20 ms"},
      {"get_cash_flow (last 30 days)", "get_cash_flow", Json::object(), "<= 20 ms"},
      {"get_transactions_filtered (month, page of 50)", "get_transactions_filtered",
       Json{{"period", "month"}, {"page", 1}, {"pageSize", 50}}, "<= 10 ms"},
      {"get_transactions_filtered (all time, page 50)", "get_transactions_filtered",
       Json{{"period", "all"}, {"page", 1}, {"pageSize", 50}}, "<= 300 ms"},
      {"get_all_cards_metrics", "get_all_cards_metrics", Json::object(), "<= 3x raw"},
      {"get_transactions (limit 100000)", "get_transactions", Json{{"limit", 100000}}, "<= 2x raw"},
      {"get_all_card_transactions", "get_all_card_transactions", Json::object(), "<= 2x raw"},
  };

  // Two warm-up calls; the first also shows an error answer, if any.
  for (const auto& c : cases) bench::time_command(ctx, c, runs, 2);
  session.close();
  scratch.finish();
  return 0;
}
