#pragma once
// The one injectable clock. Every notion of "now" or "today" in the backend
// comes from here, so a fixed start (morva-exec --now) governs every rule.
#include <chrono>
#include <optional>
#include <string>

namespace morva::clock {

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

// Current UTC instant (the fixed start plus the real time elapsed since it was set).
TimePoint now();
// Starts the clock at `start`; it then runs forward with real elapsed time.
void set_start(TimePoint start);
// Stops the clock at `at` (tests that compare two runs need equal timestamps).
void hold(TimePoint at);
// Back to the real clock.
void reset();

// RFC 3339 text of now in UTC ("+00:00", fraction only when not zero: 3, 6 or 9 digits).
std::string now_rfc3339();
// SQLite's datetime('now') form of now: "YYYY-MM-DD HH:MM:SS" in UTC.
std::string now_sqlite_datetime();
// Local date of now in the TZ time zone, "%Y-%m-%d".
std::string today();
// Local month of now, "%Y-%m".
std::string current_month();
// UTC date of now, "%Y-%m-%d".
std::string today_utc();
// Local time of day of now, "HH:MM".
std::string local_time_hhmm();
// Local time of day of now since local midnight, fractions of a second kept.
std::chrono::nanoseconds local_time_of_day();

// Parses an RFC 3339 instant such as "2026-12-17T10:00:00Z" or "...-03:00".
std::optional<TimePoint> parse_rfc3339(const std::string& text);
std::string format_rfc3339(TimePoint t);

}  // namespace morva::clock
