// The database steps of start-up (open, initialise and migrate, transfer-pair
// repair, balance recomputation: what the app and morva-exec run before the
// first command) on the heavy and stress sets, step by step and as a whole;
// then the repair and the recomputation alone on an open connection.
//
// usage: bench_startup [runs [heavy|stress|both]]   (default 30 runs, both)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/database_startup.hpp"
#include "commands/transactions/ledger.hpp"
#include "dataset.hpp"
#include "db/schema.hpp"
#include "harness.hpp"
#include "timing.hpp"

using namespace morva;

using bench::check;

namespace {

void run_set(const std::string& name, int runs) {
  auto size = check(bench::size_named(name), "size");
  bench::Stopwatch gen;
  auto scratch = bench::create_scratch_set("startup", size);
  std::printf("%s: %s (written in %.0f ms)\n", name.c_str(),
              bench::describe(scratch.counts).c_str(), gen.ms());
  const std::string path = db::database_path().string();
  const std::string total_target = name == "heavy" ? "<= 100 ms" : "<= 400 ms";

  // The whole sequence as start-up runs it; the first run reads a file that
  // nobody has opened since it was written.
  std::vector<double> whole;
  for (int i = 0; i < runs; ++i) {
    bench::Stopwatch sw;
    auto c = check(app::prepare_startup_database(), "start-up");
    whole.push_back(sw.ms());
  }
  std::printf("  first start-up after writing: %.2f ms\n", whole.front());
  bench::print_stats("start-up steps, whole (prepare_startup_database)", bench::stats_of(whole),
                     total_target);

  // The same steps one by one.
  std::vector<double> open, init, repair, recompute;
  for (int i = 0; i < runs; ++i) {
    bench::Stopwatch t1;
    auto c = check(db::Connection::open_path(path), "open");
    open.push_back(t1.ms());
    bench::Stopwatch t2;
    check(db::initialize_database(c), "initialize");
    init.push_back(t2.ms());
    bench::Stopwatch t3;
    check(transactions::repair_transfer_pairs(c), "repair");
    repair.push_back(t3.ms());
    bench::Stopwatch t4;
    check(transactions::recompute_account_balances(c), "recompute");
    recompute.push_back(t4.ms());
  }
  bench::print_stats("  open", bench::stats_of(open), "");
  bench::print_stats("  initialize and migrate", bench::stats_of(init), "");
  bench::print_stats("  repair_transfer_pairs", bench::stats_of(repair), "");
  bench::print_stats("  recompute_account_balances", bench::stats_of(recompute), "");

  // Repair and recomputation alone, on one open connection.
  auto c = check(db::open_connection(), "open");
  std::vector<double> r1, r2;
  for (int i = 0; i < runs; ++i) {
    bench::Stopwatch sw;
    check(transactions::repair_transfer_pairs(c), "repair");
    r1.push_back(sw.ms());
  }
  for (int i = 0; i < runs; ++i) {
    bench::Stopwatch sw;
    check(transactions::recompute_account_balances(c), "recompute");
    r2.push_back(sw.ms());
  }
  bench::print_stats("repair_transfer_pairs alone", bench::stats_of(r1), "");
  bench::print_stats("recompute_account_balances alone", bench::stats_of(r2), "");
  c = db::Connection();
  scratch.finish();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 30);
  std::string which = argc > 2 ? argv[2] : "both";
  bench::use_reference_clock();
  if (which == "heavy" || which == "both") run_set("heavy", runs);
  if (which == "stress" || which == "both") run_set("stress", runs);
  return 0;
}
