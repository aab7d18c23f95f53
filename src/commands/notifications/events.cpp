/*
 * Reads and changes stored reminder events. The list and the unread count splice in the same
 * activity condition, and a feed passes both the same timestamp, so a snooze that ends between the
 * two reads cannot make them disagree. The actions are single UPDATE statements that stamp the
 * current time and do not look at how many rows matched.
 */
#include "commands/notifications/events.hpp"

#include <algorithm>
#include <chrono>

#include "support/clock.hpp"

namespace morva::notifications {
namespace {

// Snooze moments are RFC 3339 texts with offsets and fractions: both sides
// are normalised by SQLite before they are compared.
constexpr std::string_view kActive = R"(dismissed_at IS NULL
   AND (snoozed_until IS NULL OR datetime(snoozed_until) <= datetime(?1)))";

// Columns are read by position, so the indexes must follow the SELECT list in
// list_active_notifications; the opt_ readers take the columns that may be NULL.
NotificationEvent event_from_row(const db::Row& r) {
  return NotificationEvent{
      .id = r.text(0),
      .source_key = r.text(1),
      .source_type = r.text(2),
      .source_id = r.text(3),
      .kind = r.text(4),
      .title = r.text(5),
      .body = r.text(6),
      .amount_cents = r.opt_i64(7),
      .due_date = r.text(8),
      .severity = r.text(9),
      .status = r.text(10),
      .read_at = r.opt_text(11),
      .dismissed_at = r.opt_text(12),
      .snoozed_until = r.opt_text(13),
      .delivered_at = r.opt_text(14),
      .created_at = r.text(15),
      .updated_at = r.text(16),
  };
}

}  // namespace

Result<std::vector<NotificationEvent>> list_active_notifications(db::Connection& c,
                                                                 const std::string& now_utc) {
  // Built once, on the first call. The spliced condition refers to the time as ?1, so now_utc must
  // stay the first bound value.
  static const std::string sql = std::string(R"(
SELECT id, source_key, source_type, source_id, kind, title, body, amount_cents, due_date,
       severity, status, read_at, dismissed_at, snoozed_until, delivered_at, created_at,
       updated_at
  FROM notification_events
 WHERE )") + std::string(kActive) +
                                 R"(
 ORDER BY CASE WHEN status = 'unread' THEN 0 ELSE 1 END, due_date ASC, updated_at DESC
 LIMIT )" + std::to_string(kListLimit);
  return c.query_all(sql, event_from_row, now_utc);
}

Result<int64_t> count_unread_notifications(db::Connection& c, const std::string& now_utc) {
  static const std::string sql =
      "SELECT COUNT(*) FROM notification_events WHERE status = 'unread' AND " +
      std::string(kActive);
  return c.query_one(
      sql, [](const db::Row& r) { return r.i64(0); }, now_utc);
}

Result<NotificationFeed> get_notifications(db::Connection& c) {
  const std::string now = clock::now_rfc3339();
  // native_candidates stays empty here; only the events and the count are filled.
  NotificationFeed feed;
  feed.events = MORVA_TRY(list_active_notifications(c, now));
  feed.unread_count = MORVA_TRY(count_unread_notifications(c, now));
  return feed;
}

// A repeated call moves read_at to the later time, unlike the delivered mark.
Result<void> mark_notification_read(db::Connection& c, std::string id) {
  const std::string now = clock::now_rfc3339();
  MORVA_TRY(
      c.execute("UPDATE notification_events SET status = 'read', read_at = ?1, updated_at = ?1 "
                "WHERE id = ?2",
                now, id));
  return {};
}

Result<void> mark_notification_delivered(db::Connection& c, std::string id) {
  const std::string now = clock::now_rfc3339();
  // On a second call the IS NULL guard matches no row, so updated_at, which the list sorts by,
  // stays put as well.
  MORVA_TRY(
      c.execute("UPDATE notification_events SET delivered_at = ?1, updated_at = ?1 "
                "WHERE id = ?2 AND delivered_at IS NULL",
                now, id));
  return {};
}

// The row is kept: dismissed_at takes it out of the active list, and status becomes 'read' without
// read_at being set.
Result<void> dismiss_notification(db::Connection& c, std::string id) {
  const std::string now = clock::now_rfc3339();
  MORVA_TRY(c.execute(
      "UPDATE notification_events SET dismissed_at = ?1, status = 'read', updated_at = ?1 "
      "WHERE id = ?2",
      now, id));
  return {};
}

Result<void> snooze_notification(db::Connection& c, std::string id, int64_t hours) {
  // Clamping comes before the time arithmetic, so a huge request cannot overflow it: 0 becomes 1
  // hour and 100 becomes 72. The status is left alone, so an unread event returns as unread.
  hours = std::clamp(hours, kMinSnoozeHours, kMaxSnoozeHours);
  const std::string until = clock::format_rfc3339(clock::now() + std::chrono::hours(hours));
  const std::string now = clock::now_rfc3339();
  MORVA_TRY(
      c.execute("UPDATE notification_events SET snoozed_until = ?1, updated_at = ?2 WHERE id = ?3",
                until, now, id));
  return {};
}

}  // namespace morva::notifications
