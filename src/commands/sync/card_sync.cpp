/*
 * Stores cards and card invoices from the cloud copy and keeps invoice due dates in step with the
 * card's due day. A card write normalises the fields, upserts the row and then re-dates the card's
 * unpaid invoices. An invoice write takes the due date it was sent, or derives one from the stored
 * card through the same invoice_due_date, so both paths give the same date for the same month and
 * day.
 */
#include "commands/sync/card_sync.hpp"

#include <cstdio>
#include <vector>

#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/sync/sync_rules.hpp"
#include "commands/transactions/rules.hpp"

namespace morva::sync {
namespace {

// Brings a day into 1 to 31, so 0 becomes 1 and 45 becomes 31; only a missing day takes the
// fallback.
int32_t clamp_day(std::optional<int32_t> day, int32_t absent) {
  if (!day) return absent;
  return *day < 1 ? 1 : *day > 31 ? 31 : *day;
}

}  // namespace

std::string invoice_due_date(std::string_view reference_month, uint32_t due_day) {
  std::string date = cards::build_invoice_date(reference_month, due_day);
  const int64_t year = cards::detail::invoice_month_year(reference_month).value_or(2026);
  if (year >= 0) return date;
  // The card rules pad the digits to four; here the sign counts as one.
  char head[32];
  // For year -5 this prints "-005". The search below starts at index 1 to skip the sign, so
  // "-0005-03-10" keeps its "-03-10" and the result is "-005-03-10".
  std::snprintf(head, sizeof head, "-%03lld", -(long long)year);
  return head + date.substr(date.find('-', 1));
}

Result<void> upsert_synced_card(db::Connection& c, const SyncedCardInput& in) {
  MORVA_CHECK(check_money_bound({in.credit_limit_cents}));
  const int32_t due_day = clamp_day(in.due_day, 10);
  // A missing, zero or negative limit is stored as 0.
  const int64_t limit =
      in.credit_limit_cents && *in.credit_limit_cents > 0 ? *in.credit_limit_cents : 0;
  // On a stored card, created_at stays as it was and a blank credit_account_id or
  // credit_card_account_id keeps the old link. A blank linked_account_id, by contrast, clears it.
  MORVA_CHECK(c.execute(
      R"(INSERT INTO cards (id, name, last_four, brand, color, credit_limit_cents, closing_day,
           due_day, created_at, linked_account_id, bank_slug, credit_account_id,
           credit_card_account_id)
         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)
         ON CONFLICT(id) DO UPDATE SET name = excluded.name, last_four = excluded.last_four,
           brand = excluded.brand, color = excluded.color,
           credit_limit_cents = excluded.credit_limit_cents, closing_day = excluded.closing_day,
           due_day = excluded.due_day, linked_account_id = excluded.linked_account_id,
           bank_slug = excluded.bank_slug,
           credit_account_id = COALESCE(excluded.credit_account_id, credit_account_id),
           credit_card_account_id =
             COALESCE(excluded.credit_card_account_id, credit_card_account_id))",
      in.id, in.name, trim_to_option(in.last_four), trimmed_or(in.brand, "other"),
      trimmed_or(in.color, "#a3e635"), limit, clamp_day(in.closing_day, 1), due_day,
      trimmed_or_now(in.created_at), trim_to_option(in.linked_account_id),
      trim_to_option(in.bank_slug), trim_to_option(in.credit_account_id),
      trim_to_option(in.credit_card_account_id)));

  // Every invoice not paid follows the card's due day; all are read first.
  auto unpaid = MORVA_TRY(db::collect_text_pair_rows(
      c, "SELECT id, reference_month FROM card_invoices WHERE card_id = ?1 AND status != 'paid'",
      in.id));
  // Paid invoices keep the date they were settled under. The first failed update returns at once,
  // and the caller's transaction has to undo the ones before it.
  for (const auto& [invoice_id, month] : unpaid)
    MORVA_CHECK(c.execute("UPDATE card_invoices SET due_date = ?1 WHERE id = ?2",
                          invoice_due_date(month, uint32_t(due_day)), invoice_id));
  return {};
}

Result<void> apply_synced_card(db::Connection& c, SyncedCardInput input) {
  // Supplies the transaction that upsert_synced_card expects from its caller, so the card and its
  // re-dated invoices are committed together.
  auto unit = MORVA_TRY(db::Transaction::begin_immediate(c));
  MORVA_CHECK(upsert_synced_card(c, input));
  return unit.commit();
}

Result<void> apply_synced_card_invoice(db::Connection& c, SyncedCardInvoiceInput input) {
  MORVA_CHECK(check_money_bound({input.total_cents}));
  const std::string created_at = trimmed_or_now(input.created_at);
  const std::string status = trimmed_or(input.status, "open");
  // A blank due date is derived from the card's due day; either way the
  // invoice is stored only with a real day.
  auto due_date = trim_to_option(input.due_date);
  if (!due_date) {
    // Only a missing card, or a stored day that is no 32-bit whole number,
    // gives the default day; a failed read is an error.
    auto day = MORVA_TRY(c.query_opt(
        "SELECT due_day FROM cards WHERE id = ?1",
        [](const db::Row& r) -> std::optional<int32_t> {
          sqlite3_stmt* st = r.raw();
          // The type is tested before the value is read, because SQLite would otherwise convert: a
          // null would come back as 0 and pass for a stored day.
          if (sqlite3_column_type(st, 0) != SQLITE_INTEGER) return std::nullopt;
          int64_t v = sqlite3_column_int64(st, 0);
          if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
          return int32_t(v);
        },
        input.card_id));
    // Two levels of optional: the outer is empty when no card has this id, the inner when its day
    // was rejected above. Both give 10, the same default a card without a due day is stored with.
    const int32_t due_day = day && *day ? **day : 10;
    due_date = invoice_due_date(input.reference_month, uint32_t(due_day));
  }
  // Checked before the only write, so a refused date leaves the stored invoice untouched.
  MORVA_CHECK(transactions::check_entry_date(*due_date));
  MORVA_CHECK(c.execute(
      R"(INSERT INTO card_invoices (id, card_id, reference_month, status, total_cents, due_date,
           closed_at, paid_at, created_at)
         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
         ON CONFLICT(id) DO UPDATE SET card_id = excluded.card_id,
           reference_month = excluded.reference_month, status = excluded.status,
           total_cents = excluded.total_cents, due_date = excluded.due_date,
           closed_at = excluded.closed_at, paid_at = excluded.paid_at)",
      input.id, input.card_id, input.reference_month, status, input.total_cents.value_or(0),
      *due_date, trim_to_option(input.closed_at), trim_to_option(input.paid_at), created_at));
  return {};
}

}  // namespace morva::sync
