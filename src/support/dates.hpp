#pragma once
// Calendar dates as "%Y-%m-%d" text and the arithmetic the ledger needs.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace morva::dates {

using Date = std::chrono::year_month_day;

// Strict "%Y-%m-%d" parse with the date library's four error texts:
// "input contains invalid characters", "premature end of input",
// "trailing input", "input is out of range". Year 1-4 digits (or signed),
// month and day 1-2 digits; leading blanks before a number are skipped.
Result<Date> parse(std::string_view text);
// "%Y-%m" parse (a month), same texts; gives the first day of the month.
Result<Date> parse_month(std::string_view text);

// Exactly "YYYY-MM-DD" (four, two and two digits) naming a real calendar
// day: text that sorts and compares as the day it names.
bool is_calendar_day(std::string_view text);
// Exactly "YYYY-MM" with a month 01..12.
bool is_month(std::string_view text);

std::string format(const Date& d);        // "%Y-%m-%d"
std::string format_month(const Date& d);  // "%Y-%m"

Date add_days(const Date& d, long long days);
// Calendar-month step keeping the day where the target month has it, else its last day.
Date add_months(const Date& d, long long months);
long long days_between(const Date& from, const Date& to);  // to - from
// Days since 1970-01-01 of a text `parse` reads; none when it reads no date.
std::optional<int64_t> day_number(std::string_view text);
// 0 = Sunday .. 6 = Saturday.
unsigned weekday(const Date& d);
Date last_day_of_month(const Date& d);
bool valid_range(const Date& d);  // within the years the ledger accepts (1..9999)

}  // namespace morva::dates
