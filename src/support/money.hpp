#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Money typed the Brazilian way, to signed cents: "1.234,56", "1234,56" and
// "1234.56" all give 123456. With a "," that is the decimal mark and every "."
// before it a thousands point; without one, a lone "." followed by exactly three
// digits (or several, each followed by three) is a thousands point, otherwise
// the decimal mark. One or two decimals; an optional leading sign; surrounding
// blanks ignored. Anything else, or a value beyond int64, gives nothing.
std::optional<int64_t> parse_typed_cents(std::string_view text);

// An amount as a statement file writes it: the currency marks "R$" and "$"
// and every blank (no-break spaces too) dropped; when both "." and "," appear
// the last one is the decimal mark and the other a thousands mark
// ("1,234.56", "1.234,56"); otherwise as parse_typed_cents.
std::optional<int64_t> parse_statement_cents(std::string_view text);
// The same text without currency marks and blanks.
std::string strip_amount_marks(std::string_view text);

}  // namespace morva::money
