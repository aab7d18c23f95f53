#include "commands/cards/card_refresh.hpp"

#include <cstdio>
#include <optional>
#include <unordered_set>
#include <vector>

#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoice_rules/invoice_settlement.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/ids.hpp"

namespace morva::cards {
namespace {

// The latest row of a recurring group that is due its next occurrence.
struct RecurringRow {
  std::string group_id;
  std::string card_id;
  std::string description;
  std::string category;
  int64_t amount_cents;
  int32_t recurrence_months;
  std::string date;
  std::string reference_month;
};

// `date` moved by `months` calendar months, the day limited to the target
// month's length; nullopt when it does not parse or leaves the calendar.
std::optional<std::string> next_occurrence_date(const std::string& date, int32_t months) {
  auto parsed = dates::parse(date);
  if (!parsed) return std::nullopt;
  int64_t total = int64_t(int(parsed->year())) * 12 + (unsigned(parsed->month()) - 1) + months;
  int64_t year = total >= 0 ? total / 12 : -((-total + 11) / 12);
  int64_t month = total - year * 12 + 1;
  if (year < int(std::chrono::year::min()) || year > int(std::chrono::year::max()))
    return std::nullopt;
  auto ym = std::chrono::year(int(year)) / std::chrono::month(unsigned(month));
  auto last = (ym / std::chrono::last).day();
  auto day = parsed->day() > last ? last : parsed->day();
  return dates::format(dates::Date{ym / day});
}

// The invoice month `months` after `month`, the fields read as the invoice
// rules read them (2026 and 1 when unreadable).
std::string next_occurrence_month(const std::string& month, int32_t months) {
  int64_t year = detail::invoice_month_year(month).value_or(2026);
  int64_t number = detail::invoice_month_number(month, true).value_or(1);
  int64_t total = year * 12 + (number - 1) + months;
  char tail[16];
  std::snprintf(tail, sizeof tail, "-%02lld", (long long)(total % 12 + 1));
  return detail::format_invoice_year(total / 12) + tail;
}

// What the steps that follow the clock and the payments visit: every invoice
// and purchase, or only those that marks name (an invoice, the invoices of a
// card, an unfiled purchase), the marks this run's own earlier steps leave
// included, as a visit of everything would see their writes too.
enum class Visit { everything, marked };

constexpr std::string_view kMarkedInvoices = R"(
  SELECT key FROM card_refresh_marks WHERE kind = 'invoice'
  UNION SELECT ci.id FROM card_invoices ci
   WHERE ci.card_id IN (SELECT key FROM card_refresh_marks WHERE kind = 'card'))";

Result<void> reconcile_due_purchases(db::Connection& c, const std::string& today, Visit visit) {
  static const std::string everything =
      "UPDATE card_transactions SET status = 'reconciled' WHERE status = 'pending' AND "
      "date <= ?1";
  // The marked rows through their invoice or their own key, never every
  // pending row ("+status").
  static const std::string marked =
      "UPDATE card_transactions SET status = 'reconciled' WHERE +status = 'pending' AND "
      "date <= ?1 AND (invoice_id IN (" +
      std::string(kMarkedInvoices) +
      ") OR id IN (SELECT key FROM card_refresh_marks WHERE kind = 'purchase'))";
  MORVA_TRY(c.execute(visit == Visit::everything ? everything : marked, today));
  return {};
}

// Which recurring groups a run visits: all of them, or the marked ones.
enum class Reach { everything, marked };

// The latest row of each group that may continue, in one order whatever the
// reach, so both reaches write the same rows in the same order.
constexpr std::string_view kLatestRecurringRows = R"(
         SELECT ct.installment_group_id, ct.card_id, ct.description, ct.category,
                ct.amount_cents, ct.recurrence_months, ct.date, ci.reference_month
           FROM candidates
           JOIN card_transactions ct ON ct.installment_group_id = candidates.group_id
           JOIN card_invoices ci ON ci.id = ct.invoice_id
          WHERE ct.recurrence_months > 0
            AND ct.date = (SELECT MAX(g.date) FROM card_transactions g
                            WHERE g.installment_group_id = candidates.group_id)
          ORDER BY ct.installment_group_id, ct.rowid)";

Result<void> continue_recurring_purchases(db::Connection& c, Reach reach) {
  // Groups are filtered first (a pending row blocks its group), so the
  // latest-date check runs only for the groups that may continue.
  static const std::string everything = std::string(R"(WITH candidates(group_id) AS (
             SELECT installment_group_id FROM card_transactions
              WHERE recurrence_months > 0 AND installment_group_id IS NOT NULL
             EXCEPT
             SELECT installment_group_id FROM card_transactions WHERE status = 'pending'))") +
                                        std::string(kLatestRecurringRows);
  static const std::string marked = std::string(R"(WITH candidates(group_id) AS (
             SELECT DISTINCT m.key FROM card_refresh_marks m
              WHERE m.kind = 'group'
                AND EXISTS (SELECT 1 FROM card_transactions r
                             WHERE r.installment_group_id = m.key AND r.recurrence_months > 0)
                AND NOT EXISTS (SELECT 1 FROM card_transactions p
                                 WHERE p.installment_group_id = m.key AND p.status = 'pending')))") +
                                    std::string(kLatestRecurringRows);
  auto rows =
      MORVA_TRY(c.query_all(reach == Reach::everything ? everything : marked, [](const db::Row& r) {
        return RecurringRow{r.text(0), r.text(1), r.text(2), r.text(3),
                            r.i64(4),  r.i32(5),  r.text(6), r.text(7)};
      }));
  if (rows.empty()) return {};

  std::string now = clock::now_rfc3339();
  std::unordered_set<std::string> seen;
  for (const auto& row : rows) {
    if (!seen.insert(row.group_id).second) continue;
    auto date = next_occurrence_date(row.date, row.recurrence_months);
    if (!date) continue;
    std::string month = next_occurrence_month(row.reference_month, row.recurrence_months);
    auto invoice_id = MORVA_TRY(find_or_create_invoice(c, row.card_id, month, now));
    MORVA_TRY(c.execute(R"(INSERT INTO card_transactions
        (id, card_id, invoice_id, description, category, amount_cents, date,
         installment_current, installment_total, installment_group_id, status,
         recurrence_months, created_at)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, 1, ?8, 'pending', ?9, ?10))",
                        ids::uuid_v4(), row.card_id, invoice_id, row.description, row.category,
                        row.amount_cents, *date, row.group_id, row.recurrence_months, now));
    MORVA_CHECK(recompute_invoice_totals(c, invoice_id));
  }
  return {};
}

// Invoices whose stored status the settlement rule would change: paid ones
// their payments no longer cover, and others they now cover (a bank-side
// write, such as a credit row deleted or confirmed again, moves no invoice by
// itself). Only a write changes that, so a marked visit looks at the marked
// invoices alone.
Result<void> settle_invoices_out_of_step(db::Connection& c, Visit visit) {
  // In the order the invoices were made, whichever visit: settling one may
  // take a manual expense as its payment, which another may then not take.
  auto query = [](std::string_view scope) {
    return "SELECT ci.id FROM card_invoices ci WHERE ((ci.total_cents > 0"
           " AND CASE WHEN ci.status = 'paid' THEN ci.total_cents > " +
           std::string(kInvoicePaidSql) +
           " ELSE ci.total_cents <= " + std::string(kInvoicePaidSql) +
           " END) OR (ci.total_cents <= 0 AND ci.status NOT IN ('open', 'paid')))" +
           std::string(scope) + " ORDER BY ci.rowid";
  };
  static const std::string everything = query("");
  static const std::string marked = query(" AND ci.id IN (" + std::string(kMarkedInvoices) + ")");
  auto id = [](const db::Row& r) { return r.text(0); };
  auto rows = MORVA_TRY(c.query_all(visit == Visit::everything ? everything : marked, id));
  if (rows.empty()) return {};
  const std::string now = clock::now_rfc3339();
  for (const auto& id : rows) MORVA_TRY(settle_invoice_if_covered(c, id, now));
  return {};
}

// Open invoices whose closing date has come. A marked visit looks at the
// marked ones: on a day already gone over whole, an open invoice can only
// come due through a write (a new or reopened invoice, a new closing day).
Result<void> close_due_invoices(db::Connection& c, const std::string& today, Visit visit) {
  struct OpenInvoice {
    std::string id;
    std::string reference_month;
    int32_t closing_day;
  };
  // In the order the invoices were made, whichever visit (as above).
  static const std::string open = R"(SELECT ci.id, ci.reference_month, c.closing_day
           FROM card_invoices ci JOIN cards c ON c.id = ci.card_id
          WHERE ci.status = 'open')";
  static const std::string everything = open + " ORDER BY ci.rowid";
  static const std::string marked =
      open + " AND ci.id IN (" + std::string(kMarkedInvoices) + ") ORDER BY ci.rowid";
  auto open_invoice = [](const db::Row& r) { return OpenInvoice{r.text(0), r.text(1), r.i32(2)}; };
  auto rows =
      MORVA_TRY(c.query_all(visit == Visit::everything ? everything : marked, open_invoice));
  if (rows.empty()) return {};

  std::string now = clock::now_rfc3339();
  for (const auto& row : rows) {
    std::string closing =
        build_invoice_date(row.reference_month, static_cast<uint32_t>(row.closing_day));
    if (closing > today) continue;
    MORVA_TRY(c.execute(R"(UPDATE card_invoices
        SET status = 'closed', closed_at = COALESCE(closed_at, ?2)
        WHERE id = ?1 AND status = 'open')",
                        row.id, now));
    MORVA_TRY(settle_invoice_if_covered(c, row.id, now));
  }
  return {};
}

}  // namespace

// Due purchases and closing dates follow the clock, and the credits of
// invoices are bank rows any ledger write may change: the first run of a day
// looks at every card (through short indexes), later runs that day only at
// what writes marked since. Recurring purchases only continue where a write
// marked their group.
Result<void> refresh_card_state(db::Connection& c) {
  std::string today = clock::today();
  struct Marks {
    int64_t newest;
    bool everything;  // an "all" mark, or a mark that does not say what it touched
    bool at_rest;     // only the "day" mark a run left today
    bool day_seen;    // a run went over this day already
  };
  // Unreadable marks (a file whose marks could not be set up): every run
  // visits everything and no mark is consumed.
  auto marks = c.query_one(
      "SELECT COALESCE(MAX(rowid), 0), EXISTS (SELECT 1 FROM card_refresh_marks WHERE kind IN "
      "('all', 'touch')), COUNT(*) = 1 AND MAX(kind = 'day' AND key = ?1) = 1, "
      "COALESCE(MAX(kind = 'day' AND key = ?1), 0) FROM card_refresh_marks",
      [](const db::Row& r) {
        return Marks{r.i64(0), r.i64(1) != 0, r.i64(2) != 0, r.i64(3) != 0};
      },
      today);
  if (marks && marks->at_rest) return {};
  const Reach reach = marks && !marks->everything ? Reach::marked : Reach::everything;
  const Visit visit =
      marks && !marks->everything && marks->day_seen ? Visit::marked : Visit::everything;
  MORVA_CHECK(reconcile_due_purchases(c, today, visit));
  MORVA_CHECK(continue_recurring_purchases(c, reach));
  MORVA_CHECK(settle_invoices_out_of_step(c, visit));
  MORVA_CHECK(close_due_invoices(c, today, visit));
  // Marks written during this run stay for the next one (its writes may have
  // made work there). The newest mark read stays as well, turned into the
  // day's mark, so new rowids keep growing past every mark a run has read,
  // even while another run empties the table.
  if (marks) {
    MORVA_TRY(c.execute("DELETE FROM card_refresh_marks WHERE rowid < ?1", marks->newest));
    if (marks->newest == 0)
      MORVA_TRY(c.execute("INSERT INTO card_refresh_marks (kind, key) VALUES ('day', ?1)", today));
    else
      MORVA_TRY(c.execute("UPDATE card_refresh_marks SET kind = 'day', key = ?2 WHERE rowid = ?1",
                          marks->newest, today));
  }
  return {};
}

}  // namespace morva::cards
