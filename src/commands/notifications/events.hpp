#pragma once
// Reminder events: the stored record, the active list and unread count every
// feed shows, and the actions on single events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::notifications {

struct NotificationEvent {
  std::string id;
  std::string source_key;
  std::string source_type;
  std::string source_id;
  std::string kind;
  std::string title;
  std::string body;
  std::optional<int64_t> amount_cents;
  std::string due_date;
  std::string severity;
  std::string status;
  std::optional<std::string> read_at;
  std::optional<std::string> dismissed_at;
  std::optional<std::string> snoozed_until;
  std::optional<std::string> delivered_at;
  std::string created_at;
  std::string updated_at;
};
MORVA_RECORD(NotificationEvent, "NotificationEvent", MORVA_F(id), MORVA_F(source_key),
             MORVA_F(source_type), MORVA_F(source_id), MORVA_F(kind), MORVA_F(title), MORVA_F(body),
             MORVA_F(amount_cents), MORVA_F(due_date), MORVA_F(severity), MORVA_F(status),
             MORVA_F(read_at), MORVA_F(dismissed_at), MORVA_F(snoozed_until), MORVA_F(delivered_at),
             MORVA_F(created_at), MORVA_F(updated_at))

struct NotificationFeed {
  std::vector<NotificationEvent> events;
  int64_t unread_count = 0;
  std::vector<NotificationEvent> native_candidates;
};
MORVA_RECORD(NotificationFeed, "NotificationFeed", MORVA_F(events), MORVA_F(unread_count),
             MORVA_F(native_candidates))

inline constexpr int kListLimit = 50;
inline constexpr int64_t kMinSnoozeHours = 1;
inline constexpr int64_t kMaxSnoozeHours = 72;

// Events neither dismissed nor snoozed past `now_utc` (RFC 3339): unread
// first, then by due date, newest change first; at most 50.
Result<std::vector<NotificationEvent>> list_active_notifications(db::Connection& c,
                                                                 const std::string& now_utc);
// Unread active events, all of them (not only the listed 50).
Result<int64_t> count_unread_notifications(db::Connection& c, const std::string& now_utc);

Result<NotificationFeed> get_notifications(db::Connection& c);
Result<void> mark_notification_read(db::Connection& c, std::string id);
// Only the first delivery is recorded.
Result<void> mark_notification_delivered(db::Connection& c, std::string id);
Result<void> dismiss_notification(db::Connection& c, std::string id);
// Hides the event for `hours` (clamped to 1..72) from now.
Result<void> snooze_notification(db::Connection& c, std::string id, int64_t hours);

}  // namespace morva::notifications
