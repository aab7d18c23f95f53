/*
 * Turns optional synced fields into storable values and refuses amounts that could break later
 * sums. Blank and absent text count alike, except for dates, where blank goes on to the date
 * check. The bound check looks at the values it is handed, whereas the account and invoice checks
 * add up stored rows, so they see a new amount once its row is written.
 */
#include "commands/sync/sync_rules.hpp"

#include <cstdint>

#include "commands/transactions/rules.hpp"
#include "support/clock.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::sync {
namespace {

// Sums |amount| of every row the query yields; fails on overflow. INT64_MIN
// has no magnitude in range, so it fails too.
template <class... Ps>
Result<void> magnitudes_fit(db::Connection& c, std::string_view sql, const Ps&... ps) {
  int64_t total = 0;
  bool overflow = false;
  MORVA_CHECK(c.for_each(
      sql,
      [&](const db::Row& r) {
        int64_t v = r.i64(0);
        // Tested before the negation below, which would overflow for this value.
        if (v == INT64_MIN) {
          overflow = true;
          return;
        }
        // Magnitudes add up regardless of sign: 500 and -700 give 1200, not -200. The flag stays
        // set once raised, so a later row cannot hide a wrapped total.
        if (__builtin_add_overflow(total, v < 0 ? -v : v, &total)) overflow = true;
      },
      ps...));
  if (overflow) return fail(money::kTooLarge);
  return {};
}

}  // namespace

std::optional<std::string> trim_to_option(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  auto t = text::trim(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string trimmed_or(const std::optional<std::string>& value, std::string_view fallback) {
  auto t = trim_to_option(value);
  return t ? std::move(*t) : std::string(fallback);
}

std::string trimmed_or_now(const std::optional<std::string>& value) {
  auto t = trim_to_option(value);
  return t ? std::move(*t) : clock::now_rfc3339();
}

Result<std::string> synced_date(const std::optional<std::string>& value) {
  if (!value) return clock::today_utc();
  return transactions::checked_written_date(*value);
}

std::string one_of(const std::optional<std::string>& value,
                   std::initializer_list<std::string_view> allowed, std::string_view fallback) {
  // The match is exact and does not trim: " income" or "Income" would end as the fallback.
  if (value)
    for (auto a : allowed)
      if (*value == a) return *value;
  return std::string(fallback);
}

Result<void> check_money_bound(std::initializer_list<std::optional<int64_t>> values) {
  // Just the failure matters here; the computed magnitude is dropped and the caller keeps its
  // signed value.
  for (const auto& v : values)
    if (v) MORVA_CHECK(money::checked_abs_cents(*v));
  return {};
}

Result<void> check_account_amounts(db::Connection& c,
                                   std::initializer_list<std::optional<std::string>> accounts) {
  for (const auto& id : accounts) {
    if (!id || id->empty()) continue;
    // Each account gets its own total over rows of every status and date, because a pending or
    // future row may count later.
    MORVA_CHECK(
        magnitudes_fit(c, "SELECT amount_cents FROM transactions WHERE account_id = ?1", *id));
  }
  return {};
}

Result<void> check_invoice_amounts(db::Connection& c,
                                   std::initializer_list<std::optional<std::string>> invoices) {
  for (const auto& id : invoices) {
    if (!id || id->empty()) continue;
    MORVA_CHECK(
        magnitudes_fit(c, "SELECT amount_cents FROM card_transactions WHERE invoice_id = ?1", *id));
  }
  return {};
}

}  // namespace morva::sync
