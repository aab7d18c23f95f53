#pragma once
// The reminder rules of the scan. Each reads through the scan's connection
// and returns candidates; the scan stores them by source key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/notifications/preferences.hpp"
#include "db/connection.hpp"
#include "support/dates.hpp"

namespace morva::notifications {

struct NewNotification {
  std::string source_key;
  std::string source_type;
  std::string source_id;
  std::string kind;
  std::string title;
  std::string body;
  std::optional<int64_t> amount_cents;
  std::string due_date;
  std::string severity;
};

// "R$ 1234,56" of |cents|: no sign, no thousands point.
std::string format_money_text(int64_t cents);
// "venceu", "vence hoje", "vence amanha", "vence em breve".
std::string due_phrase(long long days_until);

// Both window-taking rules see the look-ahead of the card, loan and cash-flow
// rules: the expense look-ahead, never less than 3 days.
int64_t expense_side_window(const NotificationPreferences& p);

using Candidates = std::vector<NewNotification>;

// The condition, over `transactions t`, for a row to be something still to
// happen that deserves its own reminder: not a confirmed row dated up to
// today (the parameter `today_param`: it counts in the balance already), and
// not the payment row of a card invoice or loan installment that exists,
// which is reminded of, or settled, as that invoice or installment.
std::string upcoming_row_condition(std::string_view today_param);

Result<Candidates> scan_upcoming_transactions(db::Connection& c, const NotificationPreferences& p,
                                              const dates::Date& today);
Result<Candidates> scan_card_invoices(db::Connection& c, const NotificationPreferences& p,
                                      const dates::Date& today);
Result<Candidates> scan_loan_installments(db::Connection& c, const NotificationPreferences& p,
                                          const dates::Date& today);
Result<Candidates> scan_budgets(db::Connection& c, bool notify_budgets, const dates::Date& today);
// None or one warning for the day; a failed query fails the rule.
Result<Candidates> scan_cashflow_warning(db::Connection& c, int64_t advance_days_expense,
                                         bool smart_notifications, const dates::Date& today);

}  // namespace morva::notifications
