#include "commands/cards/card_installments.hpp"

#include <algorithm>
#include <limits>

#include "commands/cards/card_refresh.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::cards {
namespace {

bool digit_or_slash(char ch) {
  return (ch >= '0' && ch <= '9') || ch == '/';
}

struct PlanRow {
  std::string group_id;
  std::string category;
  int64_t amount;
  int32_t current_min;
  std::string first_date;
  std::string last_date;
  int64_t paid;
  int64_t remaining;
  int64_t stored;     // the plan's rows, summed
  int32_t rows;       // how many it has
  int32_t rows_left;  // of them, still to pay
};

}  // namespace

std::string installment_base_description(std::string_view description) {
  if (std::all_of(description.begin(), description.end(), digit_or_slash))
    return std::string(description);
  // Digits and "/" are single bytes, so the cut never splits a character.
  size_t end = description.size();
  while (end > 0 && digit_or_slash(description[end - 1])) --end;
  std::string_view s = text::trim(description.substr(0, end));
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(text::trim(s));
}

Result<std::vector<InstallmentPurchase>> get_installment_purchases(db::Connection& c,
                                                                   std::string card_id) {
  MORVA_CHECK(refresh_card_state(c));
  // The figures follow the rows the plan has now: installments edited to
  // another amount or deleted by scope change its total, its count and what
  // is left, and the amount per month is the next one to pay (else the last).
  auto plans = MORVA_TRY(c.query_all(
      R"(SELECT ct.installment_group_id, MIN(ct.category),
                COALESCE((SELECT x.amount_cents FROM card_transactions x
                            JOIN card_invoices xi ON xi.id = x.invoice_id
                           WHERE x.installment_group_id = ct.installment_group_id
                             AND x.installment_total > 1 AND xi.status != 'paid'
                           ORDER BY x.installment_current, x.date LIMIT 1),
                         (SELECT x.amount_cents FROM card_transactions x
                            JOIN card_invoices xi ON xi.id = x.invoice_id
                           WHERE x.installment_group_id = ct.installment_group_id
                             AND x.installment_total > 1
                           ORDER BY x.installment_current DESC, x.date DESC LIMIT 1)),
                MIN(ct.installment_current) AS cur_min,
                MIN(ct.date) AS first_date,
                MAX(ct.date) AS last_date,
                SUM(CASE WHEN ci.status = 'paid'  THEN ct.amount_cents ELSE 0 END) AS paid,
                SUM(CASE WHEN ci.status != 'paid' THEN ct.amount_cents ELSE 0 END) AS remaining,
                SUM(ct.amount_cents),
                COUNT(*),
                SUM(ci.status != 'paid' AND ct.amount_cents > 0)
           FROM card_transactions ct
           JOIN card_invoices ci ON ci.id = ct.invoice_id
          WHERE ct.card_id = ?1
            AND ct.installment_total > 1
            AND ct.installment_group_id IS NOT NULL
          GROUP BY ct.installment_group_id
          ORDER BY first_date DESC)",
      [](const db::Row& r) {
        return PlanRow{r.text(0), r.text(1), r.i64(2), r.i32(3), r.text(4), r.text(5),
                       r.i64(6),  r.i64(7),  r.i64(8), r.i32(9), r.i32(10)};
      },
      card_id));

  std::vector<InstallmentPurchase> out;
  out.reserve(plans.size());
  for (auto& p : plans) {
    // A plan without a readable first row still lists, under an empty text.
    auto first = c.query_opt(
        R"(SELECT description FROM card_transactions
            WHERE installment_group_id=?1 ORDER BY installment_current ASC LIMIT 1)",
        [](const db::Row& r) { return r.text(0); }, p.group_id);
    std::string description = first && *first ? **first : std::string();

    // Stored rows come from bounded inputs, but synced rows need not: an
    // overflowing figure is refused rather than shown wrapped.
    // Installments numbered below the first stored one were paid before
    // the plan was entered.
    int64_t total_purchase = 0;
    int64_t earlier = 0;
    int64_t total_paid = 0;
    const int64_t installments = int64_t(p.current_min) - 1 + p.rows;
    if (__builtin_mul_overflow(p.amount, int64_t(p.current_min) - 1, &earlier) ||
        __builtin_add_overflow(earlier, p.stored, &total_purchase) ||
        __builtin_add_overflow(earlier, p.paid, &total_paid) ||
        installments > std::numeric_limits<int32_t>::max() ||
        installments < std::numeric_limits<int32_t>::min())
      return fail(money::kTooLarge);

    out.push_back(InstallmentPurchase{
        .group_id = std::move(p.group_id),
        .description = installment_base_description(description),
        .category = std::move(p.category),
        .installment_total = int32_t(installments),
        .installment_current_min = p.current_min,
        .installments_remaining = p.rows_left,
        .amount_per_installment_cents = p.amount,
        .total_purchase_cents = total_purchase,
        .total_paid_cents = total_paid,
        .remaining_balance_cents = p.remaining,
        .first_date = std::move(p.first_date),
        .last_date = std::move(p.last_date),
        .card_id = card_id,
    });
  }
  return out;
}

Result<std::vector<CardTransaction>> get_card_installment_group(db::Connection& c,
                                                                std::string group_id) {
  return c.query_all(R"(SELECT id, card_id, invoice_id, description, category,
         amount_cents, date, installment_current, installment_total,
         fitid, notes, status, created_at, installment_group_id
    FROM card_transactions
   WHERE installment_group_id = ?1
   ORDER BY installment_current ASC)",
                     map_card_transaction_row, group_id);
}

}  // namespace morva::cards
