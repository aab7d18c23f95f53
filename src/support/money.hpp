#pragma once
#include <cstdint>
#include <string>

#include "support/error.hpp"

namespace morva::money {

// Largest accepted magnitude: R$ 10.000.000.000,00.
inline constexpr int64_t kMaxCents = 1'000'000'000'000;
inline constexpr const char* kTooLarge = "Valor acima do limite permitido";

// Reais to cents: |reais| * 100 in double precision, rounded half away from
// zero; magnitudes above kMaxCents are refused.
Result<int64_t> reais_to_cents(double reais);
// The raw rule without the bound (saturating at the largest int64).
int64_t reais_to_cents_unbounded(double reais);
// |cents| without overflow; refuses magnitudes above kMaxCents.
Result<int64_t> checked_abs_cents(int64_t cents);
// Cents to reais for results that give money as a decimal number.
inline double cents_to_reais(int64_t cents) {
  return double(cents) / 100.0;
}

}  // namespace morva::money
