// `get_budgets` through the real dispatcher on the heavy set (600 budgets,
// five a month over ten years, each with its bank and card categories).
// Times the current month's call with its five budgets, then with 50 of the
// set's budgets moved into that month, then the worst case with all of them.
//
// usage: bench_budgets [runs [heavy|stress]]   (default 200 runs on heavy)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dataset.hpp"
#include "db/connection.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "support/clock.hpp"

using namespace morva;

using bench::check;

namespace {

void time_month(const std::string& label, int runs, const std::string& month) {
  dispatch::CommandContext ctx;
  bench::time_command(ctx, {label, "get_budgets", dispatch::Json{{"month", month}}, ""}, runs);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 200);
  auto scratch = bench::create_named_set("budgets", argc, argv);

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
  scratch.finish();
  return 0;
}
