/*
 * Supplies the current time as a `TimePoint` and turns it into UTC or local text. Readings go
 * through `now()`, which uses the system clock unless `set_start` or `hold` has replaced it, so
 * one override shifts every date and time derived here. The override lives in a single
 * mutex-guarded state shared by the whole process, until `reset` is called.
 */
#include "support/clock.hpp"

#include <date/date.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sstream>

namespace morva::clock {
namespace {

struct State {
  std::mutex mu;
  bool fixed = false;
  bool held = false;
  // `start` and `started_at` mean something only while `fixed` is true.
  TimePoint start{};
  std::chrono::steady_clock::time_point started_at{};
};
State& state() {
  static State s;
  return s;
}

std::tm local_tm(TimePoint t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
  std::tm tm{};
  // localtime_r fills the caller's own `tm`, so concurrent calls don't overwrite a shared buffer.
  localtime_r(&secs, &tm);
  return tm;
}

}  // namespace

TimePoint now() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  if (!s.fixed)
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  if (s.held) return s.start;
  // Elapsed time comes from the steady clock, so system clock changes don't disturb it: a start of
  // 10:00:00 set 5 s ago reads 10:00:05.
  return s.start + std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - s.started_at);
}

namespace {
void fix_at(TimePoint start, bool held) {
  auto& s = state();
  // One lock covers all four writes, so `now()` can't pair a new start with an old `started_at`.
  std::lock_guard lock(s.mu);
  s.fixed = true;
  s.held = held;
  s.start = start;
  s.started_at = std::chrono::steady_clock::now();
}
}  // namespace

void set_start(TimePoint start) {
  fix_at(start, false);
}

void hold(TimePoint at) {
  fix_at(at, true);
}

void reset() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  // The other fields may stay stale, since `now()` tests `fixed` first and `fix_at` rewrites them
  // all.
  s.fixed = false;
}

std::string format_rfc3339(TimePoint t) {
  // Floor, not truncation, keeps `since` non-negative for times before 1970.
  auto day = std::chrono::floor<std::chrono::days>(t);
  auto since = t - day;
  auto ymd = std::chrono::year_month_day(day);
  auto hms = std::chrono::hh_mm_ss<std::chrono::nanoseconds>(since);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), (long long)hms.hours().count(),
                (long long)hms.minutes().count(), (long long)hms.seconds().count());
  std::string out = buf;
  long long nanos = hms.subseconds().count();
  if (nanos != 0) {
    char frac[16];
    // Picks the shortest of 3, 6 or 9 digits that loses nothing: 120000000 gives ".120", 1234000
    // gives ".001234", 1500 gives ".000001500".
    if (nanos % 1000000 == 0) {
      std::snprintf(frac, sizeof frac, ".%03lld", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      std::snprintf(frac, sizeof frac, ".%06lld", nanos / 1000);
    } else {
      std::snprintf(frac, sizeof frac, ".%09lld", nanos);
    }
    out += frac;
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() {
  return format_rfc3339(now());
}

std::string now_sqlite_datetime() {
  // Without the floor, %S would also print fractional digits.
  auto t = std::chrono::floor<std::chrono::seconds>(now());
  return date::format("%Y-%m-%d %H:%M:%S", t);
}

std::string today() {
  std::tm tm = local_tm(now());
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string current_month() {
  // Keeps "YYYY-MM" of the local date, so the month turns at local midnight, not UTC.
  return today().substr(0, 7);
}

std::string today_utc() {
  auto d = std::chrono::floor<std::chrono::days>(now());
  return date::format("%Y-%m-%d", d);
}

std::string local_time_hhmm() {
  std::tm tm = local_tm(now());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

std::chrono::nanoseconds local_time_of_day() {
  // Both parts use one reading, so the fraction belongs to the same second.
  TimePoint t = now();
  std::tm tm = local_tm(t);
  auto fraction = t - std::chrono::floor<std::chrono::seconds>(t);
  return std::chrono::hours(tm.tm_hour) + std::chrono::minutes(tm.tm_min) +
         std::chrono::seconds(tm.tm_sec) + fraction;
}

std::optional<TimePoint> parse_rfc3339(const std::string& text) {
  std::istringstream in(text);
  date::sys_time<std::chrono::nanoseconds> tp;
  std::string s = text;
  // Accept "Z" as a zero offset.
  if (!s.empty() && (s.back() == 'Z' || s.back() == 'z')) s = s.substr(0, s.size() - 1) + "+00:00";
  in.str(s);
  in >> date::parse("%FT%T%Ez", tp);
  // The offset is already applied: "10:00:00+02:00" yields 08:00 UTC.
  if (in.fail()) return std::nullopt;
  // Rejects text left over after a valid timestamp.
  if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  return tp;
}

}  // namespace morva::clock
