#pragma once
// The reminder scan: sweeps events whose reason is gone, runs the reminder
// rules, stores what they find and returns the feed with the events the
// interface may show as desktop notifications now. The interface drives it;
// the backend runs no timer of its own.
#include <chrono>
#include <string>
#include <vector>

#include "commands/notifications/events.hpp"
#include "commands/notifications/preferences.hpp"
#include "commands/notifications/reminders.hpp"

namespace morva::notifications {

// Dismisses events whose source is settled, past or gone.
Result<void> dismiss_stale_notifications(db::Connection& c, const std::string& now_utc,
                                         const std::string& local_today,
                                         const std::string& local_month);
// Inserts the candidate, or refreshes the texts, amount, due date and
// severity of the event with its source key (the user's handling stays).
Result<void> upsert_notification_event(db::Connection& c, const NewNotification& n);
// Desktop deliveries on the current UTC date.
Result<int64_t> count_delivered_today(db::Connection& c, const std::string& utc_today);

// Whether `time_of_day` lies in the quiet hours; a text that is not "%H:%M"
// falls back to 21:00 (start) or 08:00 (end).
bool is_within_quiet_hours(const NotificationPreferences& p, std::chrono::nanoseconds time_of_day);
// Unread, undelivered events due up to today, in list order, at most `allowance`.
std::vector<NotificationEvent> select_native_candidates(
    const std::vector<NotificationEvent>& events, int64_t allowance,
    const std::string& local_today);

Result<NotificationFeed> run_notification_scan(db::Connection& c);

}  // namespace morva::notifications
