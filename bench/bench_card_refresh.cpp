// Card housekeeping with nothing to do on the heavy set: the file is written
// by the shared generator and brought to rest, then `refresh_card_state` is
// timed.
//
// usage: bench_card_refresh [runs [keep]]   (prints min / median / p90 in ms;
// "keep" leaves the database file for inspection)
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/cards/card_refresh.hpp"
#include "dataset.hpp"
#include "db/connection.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  if (runs < 1) runs = 1;
  bench::use_reference_clock();

  char tmpl[] = "/tmp/morva-bench-cards-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::filesystem::path dir = tmpl;
  auto counts = check(bench::create_dataset_file(dir, bench::heavy()), "data set");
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
  std::printf("heavy: %s\n", bench::describe(counts).c_str());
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
  if (argc > 2 && std::string(argv[2]) == "keep")
    std::printf("kept: %s\n", db::database_path().c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
