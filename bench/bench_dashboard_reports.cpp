// Dashboard views, the filtered statement and the account timeline on the
// heavy set, each through the real dispatcher with more argument shapes than
// bench_commands (longer ranges, one account, the last page, a search).
//
// usage: bench_dashboard_reports [runs [heavy|stress [keep]]]
//        (default 50 runs on heavy; min / median / p90 in ms)
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "dataset.hpp"
#include "db/connection.hpp"
#include "dispatch/dispatcher.hpp"
#include "timing.hpp"

using namespace morva;

namespace {

template <class T>
T check(Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", what, r.error().text.c_str());
    std::exit(1);
  }
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

struct Case {
  std::string label;
  std::string command;
  dispatch::Json args;
  std::string target;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  if (runs < 1) runs = 1;
  std::string set = argc > 2 ? argv[2] : "heavy";
  auto size = check(bench::size_named(set), "size");
  bench::use_reference_clock();

  char tmpl[] = "/tmp/morva-bench-reports-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::path dir = tmpl;
  auto counts = check(bench::create_dataset_file(dir, size), "data set");
  std::printf("%s: %s\n", set.c_str(), bench::describe(counts).c_str());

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
  const std::vector<Case> cases = {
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

  const auto& table = dispatch::command_table();
  for (const auto& k : cases) {
    if (!table.find(k.command)) {
      std::printf("  %-46s not available\n", k.label.c_str());
      continue;
    }
    std::vector<double> ms;
    size_t bytes = 0;
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
      dispatch::CommandContext ctx;
      dispatch::Payload payload;
      payload.json = k.args;
      std::promise<dispatch::Reply> done;
      auto fut = done.get_future();
      bench::Stopwatch sw;
      bool handled =
          dispatch::dispatch_command(table, k.command, std::move(payload), ctx,
                                     [&done](dispatch::Reply r) { done.set_value(std::move(r)); });
      auto reply =
          handled ? fut.get() : dispatch::Reply{false, dispatch::not_found_text(k.command)};
      ms.push_back(sw.ms());
      bytes = reply.body.size();
      if (!reply.ok) {
        std::printf("  %-46s error: %s\n", k.label.c_str(), reply.body.c_str());
        failed = true;
      }
    }
    if (failed) continue;
    bench::print_stats(k.label, bench::stats_of(ms), k.target);
    std::printf("  %-46s answer %zu bytes\n", "", bytes);
  }
  if (argc > 3 && std::string(argv[3]) == "keep")
    std::printf("kept: %s\n", db::database_path().c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
