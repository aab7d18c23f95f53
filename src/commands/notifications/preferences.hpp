#pragma once
// The one row of notification settings: the master switch, a switch per
// reminder rule, quiet hours, look-ahead days and the daily desktop allowance.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::notifications {

struct NotificationPreferences {
  bool enabled = true;
  bool notify_due_day = true;
  bool notify_upcoming_expenses = true;
  bool notify_upcoming_income = true;
  bool notify_card_invoices = true;
  bool notify_loans = true;
  bool notify_budgets = true;
  bool smart_notifications = true;
  std::string quiet_hours_start = "21:00";
  std::string quiet_hours_end = "08:00";
  int64_t advance_days_expense = 3;
  int64_t advance_days_income = 1;
  int64_t max_native_per_day = 2;
};
MORVA_RECORD(NotificationPreferences, "NotificationPreferences", MORVA_F(enabled),
             MORVA_F(notify_due_day), MORVA_F(notify_upcoming_expenses),
             MORVA_F(notify_upcoming_income), MORVA_F(notify_card_invoices), MORVA_F(notify_loans),
             MORVA_F(notify_budgets), MORVA_F(smart_notifications), MORVA_F(quiet_hours_start),
             MORVA_F(quiet_hours_end), MORVA_F(advance_days_expense), MORVA_F(advance_days_income),
             MORVA_F(max_native_per_day))

struct UpdateNotificationPreferencesInput {
  std::optional<bool> enabled;
  std::optional<bool> notify_due_day;
  std::optional<bool> notify_upcoming_expenses;
  std::optional<bool> notify_upcoming_income;
  std::optional<bool> notify_card_invoices;
  std::optional<bool> notify_loans;
  std::optional<bool> notify_budgets;
  std::optional<bool> smart_notifications;
  std::optional<std::string> quiet_hours_start;
  std::optional<std::string> quiet_hours_end;
  std::optional<int64_t> advance_days_expense;
  std::optional<int64_t> advance_days_income;
  std::optional<int64_t> max_native_per_day;
};
MORVA_RECORD(UpdateNotificationPreferencesInput, "UpdateNotificationPreferencesInput",
             MORVA_F(enabled), MORVA_F(notify_due_day), MORVA_F(notify_upcoming_expenses),
             MORVA_F(notify_upcoming_income), MORVA_F(notify_card_invoices), MORVA_F(notify_loans),
             MORVA_F(notify_budgets), MORVA_F(smart_notifications), MORVA_F(quiet_hours_start),
             MORVA_F(quiet_hours_end), MORVA_F(advance_days_expense), MORVA_F(advance_days_income),
             MORVA_F(max_native_per_day))

// Look-ahead days and the daily allowance are kept small: the date windows
// of the reminder rules are computed from them.
inline constexpr int64_t kMaxAdvanceDays = 14;
inline constexpr int64_t kMaxNativePerDay = 8;

// Row 1; "Query returned no rows" when it is missing.
Result<NotificationPreferences> load_notification_preferences(db::Connection& c);

Result<NotificationPreferences> get_notification_preferences(db::Connection& c);
// Merges the given fields into the stored row, clamps the counts and returns
// the row as stored.
Result<NotificationPreferences> update_notification_preferences(
    db::Connection& c, UpdateNotificationPreferencesInput input);

}  // namespace morva::notifications
