/*
 * Loads and updates the single settings row, the one with id 1. An update reads the row, merges
 * the given fields, clamps the counts, writes everything back and reads the row again, so omitted
 * fields keep their stored values and the caller gets what the database then holds. Nothing here
 * inserts the row, so it must exist before either operation.
 */
#include "commands/notifications/preferences.hpp"

#include <algorithm>

#include "support/clock.hpp"

namespace morva::notifications {

Result<NotificationPreferences> load_notification_preferences(db::Connection& c) {
  return c.query_one(
      R"(SELECT enabled, notify_due_day, notify_upcoming_expenses, notify_upcoming_income,
                notify_card_invoices, notify_loans, notify_budgets, smart_notifications,
                quiet_hours_start, quiet_hours_end, advance_days_expense, advance_days_income,
                max_native_per_day
           FROM notification_preferences WHERE id = 1)",
      [](const db::Row& r) {
        // The indexes follow the SELECT list above. A new setting has to be added to both, and to
        // the merge, the UPDATE and its bound values below.
        return NotificationPreferences{
            .enabled = r.boolean(0),
            .notify_due_day = r.boolean(1),
            .notify_upcoming_expenses = r.boolean(2),
            .notify_upcoming_income = r.boolean(3),
            .notify_card_invoices = r.boolean(4),
            .notify_loans = r.boolean(5),
            .notify_budgets = r.boolean(6),
            .smart_notifications = r.boolean(7),
            .quiet_hours_start = r.text(8),
            .quiet_hours_end = r.text(9),
            .advance_days_expense = r.i64(10),
            .advance_days_income = r.i64(11),
            .max_native_per_day = r.i64(12),
        };
      });
}

Result<NotificationPreferences> get_notification_preferences(db::Connection& c) {
  return load_notification_preferences(c);
}

Result<NotificationPreferences> update_notification_preferences(
    db::Connection& c, UpdateNotificationPreferencesInput in) {
  auto p = MORVA_TRY(load_notification_preferences(c));
  // Presence decides, not truth: a given false or 0 overwrites the stored value, while an absent
  // field leaves it alone. Given strings are moved out of the input, which this function owns by
  // value.
  auto merge = [](auto& stored, auto& given) {
    if (given) stored = std::move(*given);
  };
  merge(p.enabled, in.enabled);
  merge(p.notify_due_day, in.notify_due_day);
  merge(p.notify_upcoming_expenses, in.notify_upcoming_expenses);
  merge(p.notify_upcoming_income, in.notify_upcoming_income);
  merge(p.notify_card_invoices, in.notify_card_invoices);
  merge(p.notify_loans, in.notify_loans);
  merge(p.notify_budgets, in.notify_budgets);
  merge(p.smart_notifications, in.smart_notifications);
  merge(p.quiet_hours_start, in.quiet_hours_start);
  merge(p.quiet_hours_end, in.quiet_hours_end);
  merge(p.advance_days_expense, in.advance_days_expense);
  merge(p.advance_days_income, in.advance_days_income);
  merge(p.max_native_per_day, in.max_native_per_day);
  // Stored values are clamped too: another tool may have written them.
  p.advance_days_expense = std::clamp<int64_t>(p.advance_days_expense, 0, kMaxAdvanceDays);
  // A given 30 is stored as 14 and a given -2 as 0.
  p.advance_days_income = std::clamp<int64_t>(p.advance_days_income, 0, kMaxAdvanceDays);
  // Clamping after the merge covers given and stored values alike; 20 becomes 8, and 0 remains a
  // valid allowance.
  p.max_native_per_day = std::clamp<int64_t>(p.max_native_per_day, 0, kMaxNativePerDay);

  const std::string now = clock::now_rfc3339();
  // All thirteen settings are written, changed or not, as ?1 to ?13, with the change time as ?14.
  // The bound values must keep that order. Booleans are passed as int, so they are stored as 0 or
  // 1.
  MORVA_TRY(c.execute(
      R"(UPDATE notification_preferences
            SET enabled = ?1, notify_due_day = ?2, notify_upcoming_expenses = ?3,
                notify_upcoming_income = ?4, notify_card_invoices = ?5, notify_loans = ?6,
                notify_budgets = ?7, smart_notifications = ?8, quiet_hours_start = ?9,
                quiet_hours_end = ?10, advance_days_expense = ?11, advance_days_income = ?12,
                max_native_per_day = ?13, updated_at = ?14
          WHERE id = 1)",
      int(p.enabled), int(p.notify_due_day), int(p.notify_upcoming_expenses),
      int(p.notify_upcoming_income), int(p.notify_card_invoices), int(p.notify_loans),
      int(p.notify_budgets), int(p.smart_notifications), p.quiet_hours_start, p.quiet_hours_end,
      (long long)p.advance_days_expense, (long long)p.advance_days_income,
      (long long)p.max_native_per_day, now));
  return load_notification_preferences(c);
}

}  // namespace morva::notifications
