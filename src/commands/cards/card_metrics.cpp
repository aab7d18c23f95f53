#include "commands/cards/card_metrics.hpp"

#include "commands/cards/card_refresh.hpp"
#include "commands/invoice_rules/card_limit.hpp"
#include "support/clock.hpp"
#include "support/money.hpp"

namespace morva::cards {

Result<CardsMetrics> get_all_cards_metrics(db::Connection& c) {
  MORVA_CHECK(refresh_card_state(c));
  const std::string month = clock::current_month();

  // Every figure in one statement: each sum is its own subquery with its own
  // plan. The future sum walks the few invoices ahead and their rows (CROSS
  // JOIN keeps the invoices outside), never every purchase; a plain join
  // scans them all. "+status": nearly every row is reconciled, so the status
  // index would read them all; the month's invoices lead instead.
  CardsMetrics m;
  m.reference_month = month;
  MORVA_CHECK(c.for_each(
      R"(SELECT
  (SELECT COALESCE(SUM(credit_limit_cents),0) FROM cards),
  (SELECT COUNT(*) FROM cards),
  (SELECT COALESCE(SUM(ci.total_cents),0) FROM card_invoices ci WHERE ci.reference_month=?1),
  (SELECT COALESCE(SUM(ct.amount_cents),0)
     FROM card_invoices ci CROSS JOIN card_transactions ct ON ct.invoice_id=ci.id
    WHERE ci.reference_month=?1 AND +ct.status='pending'),
  (SELECT COALESCE(SUM(ct.amount_cents),0)
     FROM card_invoices ci CROSS JOIN card_transactions ct ON ct.invoice_id=ci.id
    WHERE ci.reference_month=?1 AND +ct.status='reconciled'),
  (SELECT COALESCE(SUM(ct.amount_cents),0)
     FROM card_invoices ci CROSS JOIN card_transactions ct ON ct.invoice_id=ci.id
    WHERE ci.reference_month > ?1 AND ct.installment_total > 1))",
      [&](const db::Row& r) {
        m.total_limit_cents = r.i64(0);
        m.cards_count = r.i32(1);
        m.total_current_invoice_cents = r.i64(2);
        m.total_pending_cents = r.i64(3);
        m.total_reconciled_cents = r.i64(4);
        m.total_future_installments_cents = r.i64(5);
      },
      month));

  // The used limit is what each card's own view shows, summed.
  m.total_used_cents = MORVA_TRY(limit_use(c, std::nullopt, month, clock::today())).total;
  // Synced figures are not bounded on the way in; a total that would wrap is
  // refused instead of shown wrong.
  if (__builtin_sub_overflow(m.total_limit_cents, m.total_used_cents, &m.total_available_cents))
    return fail(money::kTooLarge);
  return m;
}

}  // namespace morva::cards
