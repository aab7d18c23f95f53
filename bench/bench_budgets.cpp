// `get_budgets` through the real dispatcher on the heavy set (600 budgets,
// five a month over ten years, each with its bank and card categories).
// Times the current month's call with its five budgets, then with 50 of the
// set's budgets moved into that month, then the worst case with all of them.
//
// usage: bench_budgets [runs [heavy|stress]]   (default 200 runs on heavy)
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "dataset.hpp"
#include "db/connection.hpp"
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

void time_month(const std::string& label, int runs, const std::string& month) {
  const auto& table = dispatch::command_table();
  if (!table.find("get_budgets")) {
    std::printf("  %-46s not available\n", label.c_str());
    return;
  }
  std::vector<double> ms;
  size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    dispatch::CommandContext ctx;
    dispatch::Payload payload;
    payload.json = dispatch::Json{{"month", month}};
    std::promise<dispatch::Reply> done;
    auto fut = done.get_future();
    bench::Stopwatch sw;
    dispatch::dispatch_command(table, "get_budgets", std::move(payload), ctx,
                               [&done](dispatch::Reply r) { done.set_value(std::move(r)); });
    auto reply = fut.get();
    ms.push_back(sw.ms());
    if (!reply.ok) {
      std::printf("  %-46s error: %s\n", label.c_str(), reply.body.c_str());
      return;
    }
    bytes = reply.body.size();
  }
  bench::print_stats(label, bench::stats_of(ms), "");
  std::printf("  %-46s answer %zu bytes\n", "", bytes);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  if (runs < 1) runs = 1;
  std::string set = argc > 2 ? argv[2] : "heavy";
  auto size = check(bench::size_named(set), "size");
  bench::use_reference_clock();

  char tmpl[] = "/tmp/morva-bench-budgets-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::path dir = tmpl;
  auto counts = check(bench::create_dataset_file(dir, size), "data set");
  std::printf("%s: %s\n", set.c_str(), bench::describe(counts).c_str());

  const std::string month = clock::current_month();
  auto c = check(db::open_connection(), "open");
  auto in_month = [&] {
    return check(c.query_one(
                     "SELECT COUNT(*) FROM budgets WHERE month = ?1",
                     [](const db::Row& r) { return r.i64(0); }, month),
                 "count");
  };
  time_month("get_budgets, " + std::to_string(in_month()) + " budgets of the month", runs, month);
  check(c.execute("UPDATE budgets SET month = ?1 WHERE id IN (SELECT id FROM budgets WHERE "
                  "month <> ?1 ORDER BY month DESC, id LIMIT 45)",
                  month),
        "move budgets");
  time_month("get_budgets, " + std::to_string(in_month()) + " budgets of the month", runs, month);
  check(c.execute("UPDATE budgets SET month = ?1", month), "move budgets");
  time_month("get_budgets, all " + std::to_string(in_month()) + " budgets in one month",
             std::max(runs / 10, 5), month);
  c = db::Connection();
  std::filesystem::remove_all(dir);
  return 0;
}
