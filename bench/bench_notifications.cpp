// `run_notification_scan` through the real dispatcher on the heavy set, as
// the interface calls it every 15 minutes: the first scan of the day (which
// writes the day's reminders), then scans that find them again, with the
// default look-ahead and with the longest one, and with a year of old
// dismissed events in the table.
//
// usage: bench_notifications [runs [heavy|stress]]   (default 100 runs on heavy)
#include <cstdio>
#include <string>

#include "dataset.hpp"
#include "db/connection.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "timing.hpp"

using namespace morva;

using bench::check;

int main(int argc, char** argv) {
  int runs = bench::runs_argument(argc, argv, 100);
  auto scratch = bench::create_named_set("notify", argc, argv);
  dispatch::CommandContext ctx;
  auto c = check(db::open_connection(), "open");
  auto events = [&] {
    return check(c.query_one("SELECT COUNT(*) FROM notification_events",
                             [](const db::Row& r) { return r.i64(0); }),
                 "count");
  };

  {
    bench::Stopwatch sw;
    auto r = bench::call_command(ctx, "run_notification_scan", dispatch::Json::object());
    double ms = sw.ms();
    if (!r.ok) {
      std::printf("run_notification_scan: %s\n", r.body.c_str());
      return 1;
    }
    std::printf("first scan of the day: %.2f ms, %lld events written\n", ms, (long long)events());
  }
  bench::time_command(ctx,
                      {"run_notification_scan, default look-ahead", "run_notification_scan",
                       dispatch::Json::object(), "<= 50 ms"},
                      runs, 1);

  check(c.execute("UPDATE notification_preferences SET advance_days_expense = 14, "
                  "advance_days_income = 14"),
        "preferences");
  bench::time_command(ctx,
                      {"run_notification_scan, 14 days ahead", "run_notification_scan",
                       dispatch::Json::object(), "<= 50 ms"},
                      runs, 1);
  std::printf("events: %lld\n", (long long)events());

  // A year of reminders already handled: 20 a day, all dismissed.
  check(c.execute(R"(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 7299)
INSERT INTO notification_events (id, source_key, source_type, source_id, kind, title, body,
                                 amount_cents, due_date, status, dismissed_at, created_at,
                                 updated_at)
SELECT 'old-' || i, 'transaction:old-' || i || ':x:upcoming_expense', 'transaction', 'old-' || i,
       'upcoming_expense', 'Despesa futura', 'Antiga', 100,
       date('2025-06-15', '+' || (i / 20) || ' days'), 'read', '2025-06-16T00:00:00+00:00',
       '2025-06-15T00:00:00+00:00', '2025-06-16T00:00:00+00:00'
  FROM n)"),
        "old events");
  bench::time_command(ctx,
                      {"run_notification_scan, 7,300 old dismissed events", "run_notification_scan",
                       dispatch::Json::object(), "<= 50 ms"},
                      runs, 1);
  c = db::Connection();
  scratch.finish();
  return 0;
}
