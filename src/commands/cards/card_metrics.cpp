#include "commands/cards/card_metrics.hpp"

#include "commands/cards/card_refresh.hpp"
#include "support/clock.hpp"
#include "support/money.hpp"

namespace morva::cards {
namespace {

template <class... Ps>
Result<int64_t> sum_of(db::Connection& c, std::string_view sql, const Ps&... ps) {
  return c.query_one(
      sql, [](const db::Row& r) { return r.i64(0); }, ps...);
}

}  // namespace

Result<CardsMetrics> get_all_cards_metrics(db::Connection& c) {
  MORVA_CHECK(refresh_card_state(c));
  const std::string month = clock::current_month();

  CardsMetrics m;
  m.reference_month = month;
  m.total_limit_cents =
      MORVA_TRY(sum_of(c, "SELECT COALESCE(SUM(credit_limit_cents),0) FROM cards"));
  m.cards_count = MORVA_TRY(
      c.query_one("SELECT COUNT(*) FROM cards", [](const db::Row& r) { return r.i32(0); }));
  m.total_current_invoice_cents = MORVA_TRY(sum_of(
      c, "SELECT COALESCE(SUM(ci.total_cents),0) FROM card_invoices ci WHERE ci.reference_month=?1",
      month));
  // The future sums walk the few invoices ahead and their rows (CROSS JOIN
  // keeps the invoices outside), never every purchase; a plain join scans them all.
  const int64_t future_unpaid = MORVA_TRY(sum_of(c, R"(SELECT COALESCE(SUM(ct.amount_cents),0)
        FROM card_invoices ci CROSS JOIN card_transactions ct ON ct.invoice_id=ci.id
       WHERE ci.reference_month > ?1 AND ci.status != 'paid' AND ct.installment_total > 1)",
                                                 month));
  m.total_pending_cents = MORVA_TRY(sum_of(c, R"(SELECT COALESCE(SUM(ct.amount_cents),0)
        FROM card_transactions ct JOIN card_invoices ci ON ci.id=ct.invoice_id
       WHERE ci.reference_month=?1 AND ct.status='pending')",
                                           month));
  // "+status": nearly every row is reconciled, so the status index would read
  // them all; the month's invoices lead instead.
  m.total_reconciled_cents = MORVA_TRY(sum_of(c, R"(SELECT COALESCE(SUM(ct.amount_cents),0)
        FROM card_transactions ct JOIN card_invoices ci ON ci.id=ct.invoice_id
       WHERE ci.reference_month=?1 AND +ct.status='reconciled')",
                                              month));
  m.total_future_installments_cents = MORVA_TRY(sum_of(c, R"(SELECT COALESCE(SUM(ct.amount_cents),0)
        FROM card_invoices ci CROSS JOIN card_transactions ct ON ct.invoice_id=ci.id
       WHERE ci.reference_month > ?1 AND ct.installment_total > 1)",
                                                       month));

  // Synced figures are not bounded on the way in; a total that would wrap is
  // refused instead of shown wrong.
  if (__builtin_add_overflow(m.total_current_invoice_cents, future_unpaid, &m.total_used_cents) ||
      __builtin_sub_overflow(m.total_limit_cents, m.total_used_cents, &m.total_available_cents))
    return fail(money::kTooLarge);
  return m;
}

}  // namespace morva::cards
