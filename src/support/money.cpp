/*
 * Converts amounts to integer cents, either from doubles or from typed and statement text.
 * Statement text first loses its currency marks and blanks, is then reduced to a form with a comma
 * as decimal mark when it holds both marks, and ends in the same typed-amount parser. Unreadable
 * text gives an empty optional, while the checked conversions return an error for amounts over the
 * limit.
 */
#include "support/money.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/text.hpp"

namespace morva::money {

int64_t reais_to_cents_unbounded(double reais) {
  // The sign is dropped: -12.34 gives 1234.
  double v = std::round(std::fabs(reais) * 100.0);
  if (std::isnan(v)) return 0;
  // As a double this constant is 2^63, the first value the cast could not hold; infinity ends here
  // too.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v);
}

Result<int64_t> reais_to_cents(double reais) {
  int64_t c = reais_to_cents_unbounded(reais);
  if (c > kMaxCents) return fail(kTooLarge);
  return c;
}

Result<int64_t> checked_abs_cents(int64_t cents) {
  // The range test comes before the negation, because the smallest int64 has no positive
  // counterpart.
  if (cents < -kMaxCents || cents > kMaxCents) return fail(kTooLarge);
  return cents < 0 ? -cents : cents;
}

namespace {

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits of a whole part with its thousands points removed; each point must
// sit between digits.
std::optional<std::string> whole_part(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '.') {
      // Refuses a leading, trailing or doubled point.
      if (i == 0 || i + 1 == s.size() || s[i + 1] == '.') return std::nullopt;
      continue;
    }
    out += s[i];
  }
  if (out.empty() || !all_digits(out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<int64_t> parse_typed_cents(std::string_view text) {
  std::string_view s = text::trim(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::string_view whole = s, fraction;
  size_t comma = s.find(',');
  if (comma != std::string_view::npos) {
    whole = s.substr(0, comma);
    fraction = s.substr(comma + 1);
    if (fraction.empty()) return std::nullopt;
  } else if (size_t last = s.rfind('.'); last != std::string_view::npos) {
    // Thousands points only when every group after a point has three digits.
    bool grouped = true;
    // Measures the group after each point. "1.234" has one group of three and reads as 1234 reais;
    // "1234.56" has a group of two, so its point is the decimal mark; "1.23.456" is neither and is
    // refused.
    for (size_t p = s.find('.'); p != std::string_view::npos; p = s.find('.', p + 1)) {
      size_t next = s.find('.', p + 1);
      size_t len = (next == std::string_view::npos ? s.size() : next) - p - 1;
      if (len != 3) grouped = false;
    }
    if (!grouped) {
      if (s.find('.') != last) return std::nullopt;
      whole = s.substr(0, last);
      fraction = s.substr(last + 1);
      if (fraction.empty()) return std::nullopt;
    }
  }
  // With no decimal mark the fraction is empty, which passes this test and counts as 00.
  if (fraction.size() > 2 || !all_digits(fraction)) return std::nullopt;
  auto digits = whole_part(whole);
  if (!digits) return std::nullopt;
  int64_t cents = 0;
  for (char c : *digits) {
    if (__builtin_mul_overflow(cents, int64_t{10}, &cents) ||
        __builtin_add_overflow(cents, int64_t(c - '0'), &cents))
      return std::nullopt;
  }
  int64_t frac = 0;
  // Pads a single decimal on the right: "1,5" has fraction 50 and gives 150 cents.
  for (size_t i = 0; i < 2; ++i) frac = frac * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  if (__builtin_mul_overflow(cents, int64_t{100}, &cents) ||
      __builtin_add_overflow(cents, frac, &cents))
    return std::nullopt;
  // The magnitude was built without its sign, so it is at most the largest int64 and can be
  // negated.
  return negative ? -cents : cents;
}

std::string strip_amount_marks(std::string_view text) {
  std::string t;
  t.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '$') continue;
    // Drops the letter only when '$' follows directly; the '$' itself goes on the next pass.
    if ((c == 'R' || c == 'r') && i + 1 < text.size() && text[i + 1] == '$') continue;
    if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {  // no-break space
      ++i;
      continue;
    }
    t += c;
  }
  return t;
}

std::optional<int64_t> parse_statement_cents(std::string_view text) {
  std::string t = strip_amount_marks(text);
  const size_t dot = t.rfind('.'), comma = t.rfind(',');
  if (dot != std::string::npos && comma != std::string::npos) {
    // "1,234.56" becomes "1234,56": the other mark groups thousands.
    const char decimal = dot > comma ? '.' : ',';
    const size_t at = std::max(dot, comma);
    std::string whole;
    for (char c : std::string_view(t).substr(0, at))
      if (c != '.' && c != ',') whole += c;
    const std::string_view fraction = std::string_view(t).substr(at + 1);
    if (fraction.find_first_of(".,") != std::string_view::npos) return std::nullopt;
    // Thousands groups must have three digits each.
    for (size_t p = t.find(decimal == '.' ? ',' : '.'); p < at;
         p = t.find(decimal == '.' ? ',' : '.', p + 1)) {
      // The decimal mark ends the last group, so that group is measured too: "12,34.56" is refused
      // for its group of two.
      size_t next = t.find_first_of(".,", p + 1);
      if (next == std::string::npos || next - p - 1 != 3) return std::nullopt;
    }
    // Joined with a comma because a point could be taken for a thousands mark: "1,234.567" becomes
    // "1234,567" and is refused for its three decimals, where "1234.567" would read as 1234567
    // reais.
    return parse_typed_cents(whole + "," + std::string(fraction));
  }
  // With only one kind of mark the typed rules hold, so "1,234" is refused for having three
  // decimals.
  return parse_typed_cents(t);
}

}  // namespace morva::money
