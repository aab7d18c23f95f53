#include "commands/sync/invoice_payment_sync.hpp"

#include "commands/sync/sync_rules.hpp"

namespace morva::sync {

Result<void> upsert_invoice_payment(db::Connection& c, UpsertInvoicePaymentPayload p) {
  // Each blank stamp reads the clock in turn: created_at, updated_at, then the date.
  const std::string created_at = trimmed_or_now(p.created_at);
  const std::string updated_at = trimmed_or_now(p.updated_at);
  const std::string payment_date = trimmed_or_utc_today(p.payment_date);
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
