/*
 * Adds up what unpaid invoices hold of the limit and splits it around one month. One query yields
 * a row per invoice; the callback turns it into a hold and adds it to the three sums, which make
 * up the total at the end. An overflow in these sums fails the whole call instead of giving a
 * partial figure.
 */
#include "commands/invoice_rules/card_limit.hpp"

#include <algorithm>

#include "commands/invoice_rules/invoice_settlement.hpp"
#include "support/money.hpp"

namespace morva::cards {
namespace {

// Each unpaid invoice once: its month, its rows in use, its installments and
// what has been paid on it. ?1 the card (when one is asked), ?2 today.
std::string unpaid_invoices_sql(bool one_card) {
  return std::string(R"(
SELECT ci.reference_month,
       (SELECT COALESCE(SUM(ct.amount_cents), 0) FROM card_transactions ct
         WHERE ct.invoice_id = ci.id
           AND (ct.status = 'reconciled' OR ct.amount_cents < 0 OR ct.date <= ?2
                OR ct.installment_total > 1)),
       (SELECT COALESCE(SUM(ct.amount_cents), 0) FROM card_transactions ct
         WHERE ct.invoice_id = ci.id AND ct.installment_total > 1),
       )") +
         std::string(kInvoicePaidSql) + R"(
  FROM card_invoices ci
 WHERE ci.status <> 'paid' AND )" +
         (one_card ? "ci.card_id = ?1" : "ci.card_id IN (SELECT id FROM cards) AND ?1 IS NULL");
}

bool add_to(int64_t& sum, int64_t value) {
  return !__builtin_add_overflow(sum, value, &sum);
}

}  // namespace

Result<LimitUse> limit_use(db::Connection& c, const std::optional<std::string>& card_id,
                           const std::string& month, const std::string& today) {
  static const std::string one = unpaid_invoices_sql(true);
  // The all-cards text still mentions ?1, so the same two bindings serve both queries.
  static const std::string all = unpaid_invoices_sql(false);
  LimitUse use;
  bool fits = true;
  MORVA_CHECK(c.for_each(
      card_id ? one : all,
      [&](const db::Row& r) {
        const std::string invoice_month = r.text(0);
        const int64_t used = r.i64(1), installments = r.i64(2), paid = r.i64(3);
        int64_t held = 0;
        // The difference overflows only when the signs differ: a negative paid amount then means a
        // hold too large to store, a positive one that nothing is held.
        if (__builtin_sub_overflow(used, paid, &held)) held = paid < 0 ? INT64_MAX : 0;
        held = std::max<int64_t>(held, 0);
        if (invoice_month == month) {
          fits = fits && add_to(use.month, held);
        } else if (invoice_month > month) {
          // With 500 held and 300 in installments, 300 go to the installments and 200 to the
          // others; a negative installment sum takes nothing.
          const int64_t of_installments = std::min(held, std::max<int64_t>(installments, 0));
          fits = fits && add_to(use.later_installments, of_installments) &&
                 add_to(use.others, held - of_installments);
        } else {
          fits = fits && add_to(use.others, held);
        }
      },
      card_id, today));
  use.total = use.month;
  if (!fits || !add_to(use.total, use.later_installments) || !add_to(use.total, use.others))
    return fail(money::kTooLarge);
  return use;
}

}  // namespace morva::cards
