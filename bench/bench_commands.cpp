// Commands end to end through the real dispatcher on the heavy set: JSON
// arguments in, JSON text out, as morva-exec and the shell call them. A
// command not in the table yet prints "not available".
//
// usage: bench_commands [runs [heavy|stress]]   (default 50 runs, heavy)
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "dataset.hpp"
#include "db/startup.hpp"
#include "dispatch/dispatcher.hpp"
#include "support/clock.hpp"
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

dispatch::Reply call(dispatch::CommandContext& ctx, const std::string& name,
                     const dispatch::Json& args) {
  dispatch::Payload payload;
  payload.json = args;
  std::promise<dispatch::Reply> done;
  auto fut = done.get_future();
  bool handled =
      dispatch::dispatch_command(dispatch::command_table(), name, std::move(payload), ctx,
                                 [&done](dispatch::Reply r) { done.set_value(std::move(r)); });
  if (!handled) return {false, dispatch::not_found_text(name)};
  return fut.get();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  if (runs < 1) runs = 1;
  std::string set = argc > 2 ? argv[2] : "heavy";
  auto size = check(bench::size_named(set), "size");
  bench::use_reference_clock();

  char tmpl[] = "/tmp/morva-bench-commands-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::path dir = tmpl;
  auto counts = check(bench::create_dataset_file(dir, size), "data set");
  std::printf("%s: %s\n", set.c_str(), bench::describe(counts).c_str());

  AppState state;
  state.connection = check(db::prepare_startup_database(), "start-up");
  dispatch::CommandContext ctx;
  ctx.state = &state;
  ctx.emit = [](const std::string&, const dispatch::OutJson&) {};

  // A checking account of the set, for the new rows.
  auto account = check(state.connection.query_one(
                           "SELECT id FROM accounts WHERE type = 'checking' AND is_active = 1 "
                           "ORDER BY created_at, id LIMIT 1",
                           [](const db::Row& r) { return r.text(0); }),
                       "account");
  const std::string today = clock::today();
  using Json = dispatch::Json;
  const std::vector<Case> cases = {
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
  };

  const auto& table = dispatch::command_table();
  for (const auto& c : cases) {
    if (!table.find(c.command)) {
      std::printf("  %-46s not available\n", c.label.c_str());
      continue;
    }
    // Two warm-up calls; the first also shows an error answer, if any.
    auto first = call(ctx, c.command, c.args);
    if (!first.ok) {
      std::printf("  %-46s error: %s\n", c.label.c_str(), first.body.c_str());
      continue;
    }
    (void)call(ctx, c.command, c.args);
    std::vector<double> ms;
    size_t bytes = 0;
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
      bench::Stopwatch sw;
      auto r = call(ctx, c.command, c.args);
      ms.push_back(sw.ms());
      bytes = r.body.size();
      if (!r.ok) {
        std::printf("  %-46s error on run %d: %s\n", c.label.c_str(), i + 1, r.body.c_str());
        failed = true;
      }
    }
    if (failed) continue;
    bench::print_stats(c.label, bench::stats_of(ms), c.target);
    std::printf("  %-46s answer %zu bytes\n", "", bytes);
  }
  dispatch::wait_async_idle();
  state.connection = db::Connection();
  std::filesystem::remove_all(dir);
  return 0;
}
