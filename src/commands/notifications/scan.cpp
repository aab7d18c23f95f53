#include "commands/notifications/scan.hpp"

#include <optional>

#include "support/clock.hpp"
#include "support/ids.hpp"

namespace morva::notifications {
namespace {

// "H:MM" or "HH:MM", hours 0..23 and minutes 0..59, nothing around it.
std::optional<std::chrono::minutes> parse_hh_mm(const std::string& s) {
  auto digits = [&](size_t from, size_t to, int& out) {
    if (to <= from || to - from > 2) return false;
    out = 0;
    for (size_t i = from; i < to; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  size_t colon = s.find(':');
  if (colon == std::string::npos) return std::nullopt;
  int h = 0, m = 0;
  if (!digits(0, colon, h) || !digits(colon + 1, s.size(), m)) return std::nullopt;
  if (h > 23 || m > 59) return std::nullopt;
  return std::chrono::hours(h) + std::chrono::minutes(m);
}

}  // namespace

Result<void> dismiss_stale_notifications(db::Connection& c, const std::string& now_utc,
                                         const std::string& local_today,
                                         const std::string& local_month) {
  // Each statement sets the same three columns on undismissed events.
  constexpr std::string_view kSet =
      "UPDATE notification_events SET dismissed_at = ?1, status = 'read', updated_at = ?1 "
      "WHERE dismissed_at IS NULL AND ";
  // Invoices settled or set aside.
  MORVA_TRY(c.execute(std::string(kSet) + R"(source_type = 'card_invoice' AND EXISTS (
      SELECT 1 FROM card_invoices ci WHERE ci.id = source_id
         AND COALESCE(ci.status, 'open') IN ('paid', 'dismissed')))",
                      now_utc));
  // Invoices with nothing to pay, or no longer there.
  MORVA_TRY(c.execute(std::string(kSet) + R"(source_type = 'card_invoice' AND NOT EXISTS (
      SELECT 1 FROM card_invoices ci WHERE ci.id = source_id
         AND (SELECT SUM(ct.amount_cents) FROM card_transactions ct
               WHERE ct.invoice_id = ci.id) > 0))",
                      now_utc));
  // Transactions that happened (confirmed up to today), that another
  // reminder covers (an invoice's or installment's payment row), or deleted.
  MORVA_TRY(c.execute(std::string(kSet) + R"(source_type = 'transaction' AND NOT EXISTS (
      SELECT 1 FROM transactions t WHERE t.id = source_id AND )" +
                          upcoming_row_condition("?2") + ")",
                      now_utc, local_today));
  // Installments paid or deleted.
  MORVA_TRY(c.execute(std::string(kSet) + R"(source_type = 'loan_installment' AND NOT EXISTS (
      SELECT 1 FROM loan_installments li WHERE li.id = source_id
         AND COALESCE(li.status, 'pending') != 'paid'))",
                      now_utc));
  // Budgets of a past month (the local month, as the budget rule sees it) or deleted.
  MORVA_TRY(c.execute(std::string(kSet) + R"(source_type = 'budget' AND NOT EXISTS (
      SELECT 1 FROM budgets b WHERE b.id = source_id AND b.month >= ?2))",
                      now_utc, local_month));
  // Cash-flow warnings of a past day.
  MORVA_TRY(c.execute(
      std::string(kSet) + "source_type = 'smart' AND kind = 'cashflow_warning' AND due_date < ?2",
      now_utc, local_today));
  return {};
}

Result<void> upsert_notification_event(db::Connection& c, const NewNotification& n) {
  const std::string now = clock::now_rfc3339();
  MORVA_TRY(c.execute(
      R"(INSERT INTO notification_events
           (id, source_key, source_type, source_id, kind, title, body, amount_cents, due_date,
            severity, status, created_at, updated_at)
         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'unread', ?11, ?11)
         ON CONFLICT(source_key) DO UPDATE SET
           title = excluded.title, body = excluded.body, amount_cents = excluded.amount_cents,
           due_date = excluded.due_date, severity = excluded.severity,
           updated_at = excluded.updated_at)",
      ids::uuid_v4(), n.source_key, n.source_type, n.source_id, n.kind, n.title, n.body,
      n.amount_cents, n.due_date, n.severity, now));
  return {};
}

Result<int64_t> count_delivered_today(db::Connection& c, const std::string& utc_today) {
  return c.query_one(
      "SELECT COUNT(*) FROM notification_events "
      "WHERE delivered_at IS NOT NULL AND date(delivered_at) = ?1",
      [](const db::Row& r) { return r.i64(0); }, utc_today);
}

bool is_within_quiet_hours(const NotificationPreferences& p, std::chrono::nanoseconds time_of_day) {
  using std::chrono::hours;
  const std::chrono::nanoseconds start = parse_hh_mm(p.quiet_hours_start).value_or(hours(21));
  const std::chrono::nanoseconds end = parse_hh_mm(p.quiet_hours_end).value_or(hours(8));
  if (start == end) return false;
  if (start < end) return start <= time_of_day && time_of_day < end;
  return time_of_day >= start || time_of_day < end;
}

std::vector<NotificationEvent> select_native_candidates(
    const std::vector<NotificationEvent>& events, int64_t allowance,
    const std::string& local_today) {
  std::vector<NotificationEvent> out;
  for (const auto& e : events) {
    if (int64_t(out.size()) >= allowance) break;
    if (e.status == "unread" && !e.delivered_at && e.due_date <= local_today) out.push_back(e);
  }
  return out;
}

Result<NotificationFeed> run_notification_scan(db::Connection& c) {
  // One unit of work: a failure anywhere leaves the events as they were,
  // and the feed is read from the state just written.
  // The sweep writes first, so the unit of work holds the write lock from
  // its first statement and cannot be overtaken between a read and a write.
  auto tx = MORVA_TRY(db::Transaction::begin(c));
  const std::string now = clock::now_rfc3339();
  const std::string local_today = clock::today();
  MORVA_TRY(dismiss_stale_notifications(c, now, local_today, local_today.substr(0, 7)));
  const auto prefs = MORVA_TRY(load_notification_preferences(c));

  if (prefs.enabled) {
    const auto today = MORVA_TRY(dates::parse(local_today));
    Candidates all = MORVA_TRY(scan_upcoming_transactions(c, prefs, today));
    auto append = [&](Candidates more) {
      all.insert(all.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
    };
    if (prefs.notify_card_invoices) append(MORVA_TRY(scan_card_invoices(c, prefs, today)));
    append(MORVA_TRY(scan_loan_installments(c, prefs, today)));
    append(MORVA_TRY(scan_budgets(c, prefs.notify_budgets, today)));
    append(MORVA_TRY(
        scan_cashflow_warning(c, prefs.advance_days_expense, prefs.smart_notifications, today)));
    for (const auto& n : all) MORVA_TRY(upsert_notification_event(c, n));
  }

  NotificationFeed feed;
  feed.events = MORVA_TRY(list_active_notifications(c, now));
  feed.unread_count = MORVA_TRY(count_unread_notifications(c, now));
  const int64_t delivered = MORVA_TRY(count_delivered_today(c, clock::today_utc()));
  MORVA_TRY(tx.commit());

  const int64_t allowance = std::max<int64_t>(prefs.max_native_per_day - delivered, 0);
  if (prefs.enabled && !is_within_quiet_hours(prefs, clock::local_time_of_day()))
    feed.native_candidates = select_native_candidates(feed.events, allowance, local_today);
  return feed;
}

}  // namespace morva::notifications
