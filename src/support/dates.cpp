#include "support/dates.hpp"

#include <cstdio>

#include "support/text.hpp"

namespace morva::dates {
namespace {

constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kTooShort = "premature end of input";
constexpr const char* kTooLong = "trailing input";
constexpr const char* kOutOfRange = "input is out of range";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_digits digits after skipping leading white space.
Result<long long> number(std::string_view& s, size_t max_digits) {
  s = text::trim_start(s);
  if (s.empty()) return fail(kTooShort);
  if (!is_digit(s[0])) return fail(kInvalid);
  long long v = 0;
  size_t i = 0;
  while (i < s.size() && i < max_digits && is_digit(s[i])) {
    if (v > (std::numeric_limits<long long>::max() - 9) / 10) return fail(kOutOfRange);
    v = v * 10 + (s[i] - '0');
    ++i;
  }
  s.remove_prefix(i);
  return v;
}

Result<long long> year(std::string_view& s) {
  s = text::trim_start(s);
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    bool neg = s[0] == '-';
    s.remove_prefix(1);
    auto v = MORVA_TRY(number(s, std::string_view::npos));
    return neg ? -v : v;
  }
  return number(s, 4);
}

Result<void> literal(std::string_view& s, char c) {
  if (s.empty()) return fail(kTooShort);
  if (s[0] != c) return fail(kInvalid);
  s.remove_prefix(1);
  return {};
}

Result<Date> build(long long y, long long m, long long d) {
  if (y < -262143 || y > 262142) return fail(kOutOfRange);
  if (m < 1 || m > 12) return fail(kOutOfRange);
  if (d < 1 || d > 31) return fail(kOutOfRange);
  Date out{std::chrono::year(int(y)), std::chrono::month(unsigned(m)), std::chrono::day(unsigned(d))};
  if (!out.ok()) return fail(kOutOfRange);
  return out;
}

}  // namespace

Result<Date> parse(std::string_view s) {
  auto y = MORVA_TRY(year(s));
  MORVA_CHECK(literal(s, '-'));
  auto m = MORVA_TRY(number(s, 2));
  MORVA_CHECK(literal(s, '-'));
  auto d = MORVA_TRY(number(s, 2));
  if (!s.empty()) return fail(kTooLong);
  return build(y, m, d);
}

Result<Date> parse_month(std::string_view s) {
  auto y = MORVA_TRY(year(s));
  MORVA_CHECK(literal(s, '-'));
  auto m = MORVA_TRY(number(s, 2));
  if (!s.empty()) return fail(kTooLong);
  return build(y, m, 1);
}

std::string format(const Date& d) {
  char buf[32];
  int y = int(d.year());
  if (y >= 0 && y <= 9999)
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, unsigned(d.month()), unsigned(d.day()));
  else
    std::snprintf(buf, sizeof buf, "%+05d-%02u-%02u", y, unsigned(d.month()), unsigned(d.day()));
  return buf;
}

std::string format_month(const Date& d) { return format(d).substr(0, format(d).size() - 3); }

Date add_days(const Date& d, long long days) {
  return Date{std::chrono::sys_days(d) + std::chrono::days(days)};
}

Date add_months(const Date& d, long long months) {
  auto ym = std::chrono::year_month(d.year(), d.month()) + std::chrono::months(months);
  auto last = std::chrono::year_month_day_last(ym.year(), std::chrono::month_day_last(ym.month()));
  auto day = d.day() > last.day() ? last.day() : d.day();
  return Date{ym.year(), ym.month(), day};
}

long long days_between(const Date& from, const Date& to) {
  return (std::chrono::sys_days(to) - std::chrono::sys_days(from)).count();
}

unsigned weekday(const Date& d) { return std::chrono::weekday(std::chrono::sys_days(d)).c_encoding(); }

Date last_day_of_month(const Date& d) {
  return Date{std::chrono::year_month_day_last(d.year(), std::chrono::month_day_last(d.month()))};
}

bool valid_range(const Date& d) { return d.ok() && int(d.year()) >= 1 && int(d.year()) <= 9999; }

}  // namespace morva::dates
