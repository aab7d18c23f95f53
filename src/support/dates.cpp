/*
 * Reads year-month-day text into calendar dates, writes dates back as text, and does day and month
 * arithmetic on them. The parsers pass one view through small readers, each of which cuts what it
 * consumed off the front, so the readers must run in text order and the first failure decides the
 * error text. The shape checks are stricter than the parsers: they demand fixed digit counts first
 * and then parse the same text.
 */
#include "support/dates.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "support/text.hpp"

namespace morva::dates {
namespace {

constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kTooShort = "premature end of input";
constexpr const char* kTooLong = "trailing input";
constexpr const char* kOutOfRange = "input is out of range";

// Reads 1..max_digits ASCII digits at the very start of `s`.
Result<long long> number(std::string_view& s, size_t max_digits) {
  if (s.empty()) return fail(kTooShort);
  long long v = 0;
  size_t i = 0;
  for (; i < s.size() && i < max_digits; ++i) {
    if (!text::is_digit(s[i])) {
      if (i == 0) return fail(kInvalid);
      break;
    }
    if (__builtin_mul_overflow(v, 10LL, &v) ||
        __builtin_add_overflow(v, (long long)(s[i] - '0'), &v))
      return fail(kOutOfRange);
  }
  // Digits beyond max_digits stay in the view for the next reader, so an unsigned "20261-01-01"
  // fails at the first '-' check with the invalid-characters text.
  s.remove_prefix(i);
  return v;
}

// "%Y": leading white space skipped; an explicit sign allows any number of
// digits, else at most four. The value must fit a 32-bit year.
Result<long long> year(std::string_view& s) {
  s = text::trim_start(s);
  long long v = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    bool neg = s[0] == '-';
    s.remove_prefix(1);
    v = MORVA_TRY(number(s, std::string_view::npos));
    // number() reads digits only, so v is not negative here and negating it cannot overflow.
    if (neg) v = -v;
  } else {
    v = MORVA_TRY(number(s, 4));
  }
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return fail(kOutOfRange);
  return v;
}

// "%m" / "%d": leading white space skipped, 1-2 digits, range checked as soon
// as the field is read (before any trailing text is looked at).
Result<long long> field(std::string_view& s, long long max) {
  s = text::trim_start(s);
  auto v = MORVA_TRY(number(s, 2));
  if (v < 1 || v > max) return fail(kOutOfRange);
  return v;
}

// Skips no blanks, unlike the number readers: "2026- 01-01" parses, "2026 -01-01" does not.
Result<void> literal(std::string_view& s, char c) {
  if (s.empty()) return fail(kTooShort);
  if (s[0] != c) return fail(kInvalid);
  s.remove_prefix(1);
  return {};
}

Result<Date> build(long long y, long long m, long long d) {
  // std::chrono::year holds -32767..32767; a larger year would wrap into a
  // wrong date, so it is out of range here.
  if (y < int(std::chrono::year::min()) || y > int(std::chrono::year::max()))
    return fail(kOutOfRange);
  Date out{std::chrono::year(int(y)), std::chrono::month(unsigned(m)),
           std::chrono::day(unsigned(d))};
  // The day reader lets 31 through for every month; this check refuses dates such as 2026-02-30.
  if (!out.ok()) return fail(kOutOfRange);
  return out;
}

}  // namespace

Result<Date> parse(std::string_view s) {
  auto y = MORVA_TRY(year(s));
  MORVA_CHECK(literal(s, '-'));
  auto m = MORVA_TRY(field(s, 12));
  MORVA_CHECK(literal(s, '-'));
  auto d = MORVA_TRY(field(s, 31));
  // Tested before the calendar check, so "2026-02-30x" reports trailing input rather than a value
  // out of range.
  if (!s.empty()) return fail(kTooLong);
  return build(y, m, d);
}

Result<Date> parse_month(std::string_view s) {
  auto y = MORVA_TRY(year(s));
  MORVA_CHECK(literal(s, '-'));
  auto m = MORVA_TRY(field(s, 12));
  if (!s.empty()) return fail(kTooLong);
  return build(y, m, 1);
}

namespace {
// Digits where `shape` has '9', the character itself elsewhere.
bool has_shape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}
}  // namespace

bool is_calendar_day(std::string_view text) {
  // parse() alone would also take "2026-1-5" or a signed year, which do not sort as text.
  if (!has_shape(text, "9999-99-99")) return false;
  return parse(text).has_value();
}

bool is_month(std::string_view text) {
  if (!has_shape(text, "9999-99")) return false;
  return parse_month(text).has_value();
}

std::string format(const Date& d) {
  char buf[32];
  int y = int(d.year());
  // Other years carry a sign, as 12026 gives "+12026-01-01"; without it parse() would stop after
  // four digits.
  if (y >= 0 && y <= 9999)
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, unsigned(d.month()), unsigned(d.day()));
  else
    std::snprintf(buf, sizeof buf, "%+05d-%02u-%02u", y, unsigned(d.month()), unsigned(d.day()));
  return buf;
}

std::string format_month(const Date& d) {
  // Cuts the "-DD" tail, which has three characters whatever the length of the year.
  return format(d).substr(0, format(d).size() - 3);
}

Date add_days(const Date& d, long long days) {
  // Going through a day count carries over month and year ends: 2026-12-31 plus 1 is 2027-01-01.
  return Date{std::chrono::sys_days(d) + std::chrono::days(days)};
}

Date add_months(const Date& d, long long months) {
  auto ym = std::chrono::year_month(d.year(), d.month()) + std::chrono::months(months);
  auto last = std::chrono::year_month_day_last(ym.year(), std::chrono::month_day_last(ym.month()));
  // Clamping loses the original day: 2026-01-31 plus one month is 2026-02-28, and one month back
  // from there is 2026-01-28.
  auto day = d.day() > last.day() ? last.day() : d.day();
  return Date{ym.year(), ym.month(), day};
}

long long days_between(const Date& from, const Date& to) {
  return (std::chrono::sys_days(to) - std::chrono::sys_days(from)).count();
}

std::optional<int64_t> day_number(std::string_view text) {
  auto d = parse(text);
  if (!d) return std::nullopt;
  // Days before the epoch are negative: "1969-12-31" gives -1.
  return std::chrono::sys_days(*d).time_since_epoch().count();
}

unsigned weekday(const Date& d) {
  return std::chrono::weekday(std::chrono::sys_days(d)).c_encoding();
}

Date last_day_of_month(const Date& d) {
  return Date{std::chrono::year_month_day_last(d.year(), std::chrono::month_day_last(d.month()))};
}

bool valid_range(const Date& d) {
  // Year 0 parses and formats but is refused here.
  return d.ok() && int(d.year()) >= 1 && int(d.year()) <= 9999;
}

}  // namespace morva::dates
