#include "commands/cards/card_installments.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "commands/cards/card_refresh.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::cards {
namespace {

bool digit_or_slash(char ch) {
  return (ch >= '0' && ch <= '9') || ch == '/';
}

// Installments left, from what is left to pay over one installment, halves
// rounded up and clamped to 32 bits.
int32_t remaining_installments(int64_t remaining, int64_t amount) {
  if (amount < 1) return 0;
  double n = std::round(double(remaining) / double(amount));
  if (n >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (n <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(n);
}

struct PlanRow {
  std::string group_id;
  std::string category;
  int32_t installment_total;
  int64_t amount;
  int32_t current_min;
  std::string first_date;
  std::string last_date;
  int64_t paid;
  int64_t remaining;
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
  auto plans = MORVA_TRY(c.query_all(
      R"(SELECT ct.installment_group_id, ct.category, ct.installment_total, ct.amount_cents,
                MIN(ct.installment_current) AS cur_min,
                MIN(ct.date) AS first_date,
                MAX(ct.date) AS last_date,
                SUM(CASE WHEN ci.status = 'paid'  THEN ct.amount_cents ELSE 0 END) AS paid,
                SUM(CASE WHEN ci.status != 'paid' THEN ct.amount_cents ELSE 0 END) AS remaining,
                COUNT(*) AS rows_we_have
           FROM card_transactions ct
           JOIN card_invoices ci ON ci.id = ct.invoice_id
          WHERE ct.card_id = ?1
            AND ct.installment_total > 1
            AND ct.installment_group_id IS NOT NULL
          GROUP BY ct.installment_group_id
          ORDER BY first_date DESC)",
      [](const db::Row& r) {
        return PlanRow{r.text(0), r.text(1), r.i32(2), r.i64(3), r.i32(4),
                       r.text(5), r.text(6), r.i64(7), r.i64(8)};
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
    int64_t total_purchase = 0;
    int64_t earlier = 0;
    int64_t total_paid = 0;
    if (__builtin_mul_overflow(p.amount, int64_t(p.installment_total), &total_purchase) ||
        __builtin_mul_overflow(p.amount, int64_t(p.current_min) - 1, &earlier) ||
        __builtin_add_overflow(earlier, p.paid, &total_paid))
      return fail(money::kTooLarge);

    out.push_back(InstallmentPurchase{
        .group_id = std::move(p.group_id),
        .description = installment_base_description(description),
        .category = std::move(p.category),
        .installment_total = p.installment_total,
        .installment_current_min = p.current_min,
        .installments_remaining = remaining_installments(p.remaining, p.amount),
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
