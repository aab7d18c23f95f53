#include "commands/loans/amortization.hpp"

#include <cmath>
#include <limits>

namespace morva::loans {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Half away from zero, saturating: NaN gives 0, 2^63 and above the largest value.
int64_t round_cents(double x) {
  if (std::isnan(x)) return 0;
  double r = std::round(x);
  if (r >= 9223372036854775808.0) return kMax;
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(r);
}

// Callers bound their inputs far below the 64-bit range; saturating keeps an
// unbounded call defined all the same.
int64_t add_sat(int64_t a, int64_t b) {
  int64_t out;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMax : std::numeric_limits<int64_t>::min();
  return out;
}

// Uneven splits give their remainder cents to the first installments.
int64_t even_part(int64_t total, int64_t n, int64_t k) {
  return total / n + (k < total % n ? 1 : 0);
}

}  // namespace

Result<std::vector<ScheduleEntry>> build_amortization_schedule(
    const std::string& method, int64_t basis, int64_t total_financed, int32_t installment_count,
    std::optional<int32_t> monthly_rate_bps) {
  const int64_t n = installment_count >= 2 ? installment_count : 1;
  const double i = monthly_rate_bps ? double(std::max(*monthly_rate_bps, 0)) / 10000.0 : 0.0;
  if (method != "spv" && method != "sac" && method != "price")
    return fail("Tabela de amortizacao invalida");

  std::vector<ScheduleEntry> out;
  out.reserve(size_t(n));
  if (method == "spv") {
    if (total_financed <= 0) return fail("Valor total financiado invalido");
    for (int64_t k = 0; k < n; ++k) {
      ScheduleEntry e;
      e.amount_cents = even_part(total_financed, n, k);
      e.principal_cents = basis > 0 ? even_part(basis, n, k) : 0;
      e.interest_cents = std::max<int64_t>(e.amount_cents - e.principal_cents, 0);
      out.push_back(e);
    }
    return out;
  }

  if (method == "sac") {
    if (basis <= 0) return fail("Informe o principal para calcular SAC");
    int64_t balance = basis;
    for (int64_t k = 0; k < n; ++k) {
      ScheduleEntry e;
      e.principal_cents = even_part(basis, n, k);
      e.interest_cents = round_cents(double(balance) * i);
      e.amount_cents = add_sat(e.principal_cents, e.interest_cents);
      balance = std::max<int64_t>(balance - e.principal_cents, 0);
      out.push_back(e);
    }
    return out;
  }

  if (basis <= 0) return fail("Informe o principal para calcular Price");
  const int64_t payment =
      i != 0.0 ? round_cents((double(basis) * i) / (1.0 - std::pow(1.0 + i, -double(n))))
               : round_cents(double(basis) / double(n));
  int64_t balance = basis;
  for (int64_t k = 1; k <= n; ++k) {
    ScheduleEntry e;
    e.interest_cents = i != 0.0 ? round_cents(double(balance) * i) : 0;
    if (k < n) {
      e.principal_cents = std::max<int64_t>(payment - e.interest_cents, 0);
      e.amount_cents = payment;
    } else {
      e.principal_cents = balance;
      e.amount_cents = add_sat(balance, e.interest_cents);
    }
    balance = std::max<int64_t>(balance - e.principal_cents, 0);
    out.push_back(e);
  }
  return out;
}

}  // namespace morva::loans
