// Card housekeeping with nothing to do on the heavy set: the file is written
// by the shared generator and brought to rest, then `refresh_card_state` is
// timed.
//
// usage: bench_card_refresh [runs [keep]]   (prints min / median / p90 in ms;
// "keep" leaves the database file for inspection)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/cards/card_refresh.hpp"
#include "dataset.hpp"
#include "db/connection.hpp"
#include "harness.hpp"
#include "timing.hpp"

using namespace morva;

using bench::check;

int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 200);
  bench::use_reference_clock();

  auto scratch = bench::create_scratch_set("cards", bench::heavy());
  auto c = check(db::open_connection(), "open");
  // The file comes at rest; one more run should write nothing.
  int settle_runs = check(bench::settle_cards(c), "refresh");

  auto before = sqlite3_total_changes64(c.handle());
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    bench::Stopwatch sw;
    check(cards::refresh_card_state(c), "refresh");
    ms.push_back(sw.ms());
  }
  bool quiet = sqlite3_total_changes64(c.handle()) == before;
  auto count = [&](const char* sql) {
    return check(c.query_one(sql, [](const db::Row& r) { return r.i64(0); }), "count");
  };
  std::printf("heavy: %s\n", bench::describe(scratch.counts).c_str());
  std::printf(
      "invoices: %lld paid, %lld closed, %lld open; %lld scheduled payments; %d run(s) to rest\n",
      (long long)count("SELECT COUNT(*) FROM card_invoices WHERE status = 'paid'"),
      (long long)count("SELECT COUNT(*) FROM card_invoices WHERE status = 'closed'"),
      (long long)count("SELECT COUNT(*) FROM card_invoices WHERE status = 'open'"),
      (long long)count("SELECT COUNT(*) FROM transactions WHERE notes LIKE "
                       "'CARD_INVOICE_PAYMENT:%' AND status = 'pending'"),
      settle_runs);
  bench::print_stats(
      std::string("refresh_card_state, nothing to do") + (quiet ? "" : " [WROTE ROWS]"),
      bench::stats_of(ms), "<= 20 ms");
  c = db::Connection();
  scratch.finish(argc > 2 && std::string(argv[2]) == "keep");
  return 0;
}
