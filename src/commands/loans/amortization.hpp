#pragma once
// The installment table of a loan: a pure computation, no database, no clock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace morva::loans {

struct ScheduleEntry {
  int64_t amount_cents = 0;
  int64_t principal_cents = 0;
  int64_t interest_cents = 0;
  bool operator==(const ScheduleEntry&) const = default;
};

// "spv" splits `total_financed` evenly; "sac" amortizes `basis` in equal parts
// with interest on the remaining balance; "price" pays equal amounts with the
// rounding difference on the last one. A count below 2 gives one installment;
// a missing or negative monthly rate (basis points) counts as 0.
Result<std::vector<ScheduleEntry>> build_amortization_schedule(
    const std::string& method, int64_t basis, int64_t total_financed, int32_t installment_count,
    std::optional<int32_t> monthly_rate_bps);

}  // namespace morva::loans
