#include "commands/sync/invoice_payment_sync.hpp"

#include "commands/sync/sync_rules.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"
#include "support/text.hpp"

namespace morva::sync {
namespace {

// A payment made on a device is dated with the moment it was written (RFC
// 3339, whose day must be real too); any other payment date is a day.
Result<std::string> synced_payment_date(const std::optional<std::string>& value) {
  if (value) {
    const std::string trimmed(text::trim(*value));
    if (trimmed.size() > 10 && dates::is_calendar_day(std::string_view(trimmed).substr(0, 10)) &&
        clock::parse_rfc3339(trimmed))
      return trimmed;
  }
  return synced_date(value);
}

}  // namespace

Result<void> upsert_invoice_payment(db::Connection& c, UpsertInvoicePaymentPayload p) {
  // Each blank stamp reads the clock in turn: created_at, updated_at, then the date.
  const std::string created_at = trimmed_or_now(p.created_at);
  const std::string updated_at = trimmed_or_now(p.updated_at);
  const std::string payment_date = MORVA_TRY(synced_payment_date(p.payment_date));
  MORVA_CHECK(check_money_bound({p.amount_cents}));
  // A payment takes money off what the invoice owes; a negative one would add to it.
  if (p.amount_cents && *p.amount_cents < 0) return fail(kNegativePayment);
  MORVA_CHECK(c.execute(
      R"(INSERT INTO invoice_payments (id, invoice_id, account_id, amount_cents, payment_date,
           is_paid, transaction_id, updated_at, created_at)
         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
         ON CONFLICT(id) DO UPDATE SET invoice_id = excluded.invoice_id,
           account_id = excluded.account_id, amount_cents = excluded.amount_cents,
           payment_date = excluded.payment_date, is_paid = excluded.is_paid,
           transaction_id = excluded.transaction_id, updated_at = excluded.updated_at)",
      p.id, p.invoice_id, p.account_id, p.amount_cents.value_or(0), payment_date,
      p.is_paid.value_or(0), trim_to_option(p.transaction_id), updated_at, created_at));
  return {};
}

Result<void> delete_invoice_payment(db::Connection& c, std::string id) {
  MORVA_CHECK(c.execute("DELETE FROM invoice_payments WHERE id = ?1", id));
  return {};
}

Result<std::vector<InvoicePaymentRecord>> get_all_invoice_payments(db::Connection& c) {
  return c.query_all(
      R"(SELECT id, invoice_id, account_id, amount_cents, payment_date, is_paid, transaction_id,
           updated_at, created_at
         FROM invoice_payments ORDER BY payment_date DESC)",
      [](const db::Row& r) {
        return InvoicePaymentRecord{r.text(0),    r.text(1),     r.text(2), r.i64(3), r.text(4),
                                    r.boolean(5), r.opt_text(6), r.text(7), r.text(8)};
      });
}

}  // namespace morva::sync
