#pragma once
// The reference data sets of the benchmarks, generated from a fixed seed so
// every run measures the same rows. "heavy" is one user with ten years of
// history; "stress" is four times heavy. The rows go straight into a file
// whose schema the real start-up made, in one unit of work.
#include <cstdint>
#include <filesystem>
#include <string>

#include "db/connection.hpp"

namespace morva::bench {

// The fixed moment the sets are built around ("today" is 2026-06-15 in
// São Paulo). Benchmarks and morva-exec runs use the same clock.
inline constexpr const char* kReferenceNow = "2026-06-15T12:00:00-03:00";
inline constexpr const char* kReferenceTimeZone = "America/Sao_Paulo";
inline constexpr uint64_t kSeed = 20260615;

struct DatasetSize {
  int accounts = 25;      // bank accounts plus one card account per card
  int bank_rows = 50000;  // every row of `transactions`, both rows of a pair included
  int transfer_pairs = 3000;
  int series = 300;
  int cards = 8;
  int purchases = 40000;
  int months = 120;  // invoices reach back this far (plus twelve months ahead)
  int budgets = 600;
  int loans = 20;
};

DatasetSize heavy();
DatasetSize stress();  // four times heavy (the same ten years)
// "heavy" or "stress"; anything else is an error text.
Result<DatasetSize> size_named(const std::string& name);

// What write_dataset wrote, for the benchmarks' headers.
struct DatasetCounts {
  int64_t accounts = 0, transactions = 0, transfer_pairs = 0, series = 0, cards = 0, invoices = 0,
          purchases = 0, budgets = 0, budget_categories = 0, loans = 0, loan_installments = 0;
  // create_dataset_file only: time spent writing the rows and bringing the
  // cards to rest, and the housekeeping runs that took.
  double write_ms = 0, settle_ms = 0;
  int settle_runs = 0;
};
std::string describe(const DatasetCounts& n);

// TZ and the injectable clock at kReferenceNow.
void use_reference_clock();

// Writes the set into `c` (a file the start-up has prepared, no rows yet) in
// one transaction. Deterministic for a given size and seed.
Result<DatasetCounts> write_dataset(db::Connection& c, const DatasetSize& size,
                                    uint64_t seed = kSeed);

// Runs the card housekeeping until it writes nothing more, as the app would
// have left the file; returns the number of runs.
Result<int> settle_cards(db::Connection& c);

// The whole path: start-up on DATA_DIR/morva/morva.db (which must not exist),
// the rows, the card housekeeping, then the start-up's repair and
// recomputation. Needs use_reference_clock() first.
Result<DatasetCounts> create_dataset_file(const std::filesystem::path& data_dir,
                                          const DatasetSize& size);

}  // namespace morva::bench
