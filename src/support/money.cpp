#include "support/money.hpp"

#include <cmath>
#include <limits>

namespace morva::money {

int64_t reais_to_cents_unbounded(double reais) {
  double v = std::round(std::fabs(reais) * 100.0);
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v);
}

Result<int64_t> reais_to_cents(double reais) {
  int64_t c = reais_to_cents_unbounded(reais);
  if (c > kMaxCents) return fail(kTooLarge);
  return c;
}

Result<int64_t> checked_abs_cents(int64_t cents) {
  if (cents < -kMaxCents || cents > kMaxCents) return fail(kTooLarge);
  return cents < 0 ? -cents : cents;
}

}  // namespace morva::money
