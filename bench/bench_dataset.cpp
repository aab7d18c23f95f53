// Writes a reference data set to DATA_DIR/morva/morva.db, for morva-exec runs
// (peak memory) or for looking at the rows.
//
// usage: bench_dataset DATA_DIR [heavy|stress]
#include <cstdio>
#include <string>

#include "dataset.hpp"
#include "timing.hpp"

using namespace morva;

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_dataset DATA_DIR [heavy|stress]\n");
    return 2;
  }
  auto size = bench::size_named(argc > 2 ? argv[2] : "heavy");
  if (!size) {
    std::fprintf(stderr, "bench_dataset: %s\n", size.error().text.c_str());
    return 2;
  }
  bench::use_reference_clock();
  bench::Stopwatch sw;
  auto counts = bench::create_dataset_file(argv[1], *size);
  if (!counts) {
    std::fprintf(stderr, "bench_dataset: %s\n", counts.error().text.c_str());
    return 1;
  }
  std::printf(
      "%s: %s\nrows written in %.0f ms, cards at rest after %d housekeeping runs (%.0f ms), "
      "%.0f ms in all (now is %s, TZ %s)\n",
      db::database_path().c_str(), bench::describe(*counts).c_str(), counts->write_ms,
      counts->settle_runs, counts->settle_ms, sw.ms(), bench::kReferenceNow,
      bench::kReferenceTimeZone);
  return 0;
}
