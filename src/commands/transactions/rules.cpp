/*
 * Decides how a single row counts and reads: whether its date is a real day, which way its amount
 * moves a balance, and how its order key and receiving notes are built. The functions keep no
 * state; apart from the clock and the id generator, results depend on the arguments alone. Amount
 * signs and balance deltas use the same three types, so a new type has to be added in both places.
 */
#include "commands/transactions/rules.hpp"

#include "support/clock.hpp"
#include "support/ids.hpp"
#include "support/text.hpp"

namespace morva::transactions {

Result<void> check_entry_date(std::string_view date) {
  if (!dates::is_calendar_day(date)) return fail(kBadDate);
  return {};
}

Result<std::string> checked_written_date(std::string_view date) {
  const std::string_view trimmed = text::trim(date);
  // The trimmed text is what is tested and returned, so " 2024-05-02 " is stored without its
  // spaces.
  MORVA_CHECK(check_entry_date(trimmed));
  return std::string(trimmed);
}

// The caller's date is replaced only on success; a refusal leaves it untouched.
Result<void> check_line_date(std::string& date, size_t line, std::string_view description) {
  auto day = checked_written_date(date);
  if (!day)
    return fail(std::string(kBadDate) + " na linha " + std::to_string(line) + " (" +
                std::string(text::trim(description)) + "): " + std::string(text::trim(date)));
  date = std::move(*day);
  return {};
}

Result<int64_t> signed_amount_for_type(std::string_view type, int64_t amount_cents) {
  if (type == "income") return amount_cents;
  if (type == "expense" || type == "transfer") return -amount_cents;
  return fail("Tipo inválido");
}

Result<void> add_balance_delta(BalanceDeltas& deltas, const std::string& account_id,
                               std::string_view type, int64_t amount_cents, std::string_view date,
                               const std::optional<std::string>& receiving_account_id,
                               bool revert) {
  // A row dated after today moves nothing yet, whatever its type.
  if (!is_on_or_before_today(date)) return {};
  if (type != "income" && type != "expense" && type != "transfer") return fail("Tipo invalido");
  // Reverting flips the sign once for both accounts: an expense of 500 taken back gives d = -500,
  // and subtracting it adds 500.
  int64_t d = revert ? -amount_cents : amount_cents;
  if (type == "income") {
    deltas[account_id] += d;
  } else if (type == "expense") {
    deltas[account_id] -= d;
  } else {
    // A transfer of 700 from A to B gives A -700 and B +700; without a distinct receiver only the
    // debit is recorded.
    deltas[account_id] -= d;
    if (receiving_account_id && !receiving_account_id->empty() &&
        *receiving_account_id != account_id)
      deltas[*receiving_account_id] += d;
  }
  return {};
}

bool is_on_or_before_today(std::string_view date) {
  // Zero-padded year-month-day text sorts like the days themselves, so no parsing is needed.
  return date <= std::string_view(clock::today());
}

std::string new_uuid_string() {
  return ids::uuid_v4();
}

dates::Date adjust_weekend_date(const dates::Date& d, bool adjust) {
  if (!adjust) return d;
  // Weekdays count from Sunday as 0: Saturday 2024-07-06 and Sunday 2024-07-07 both become Friday
  // 2024-07-05.
  unsigned wd = dates::weekday(d);
  if (wd == 6) return dates::add_days(d, -1);
  if (wd == 0) return dates::add_days(d, -2);
  return d;
}

std::string format_display_order_key(std::string_view date, std::string_view created_at,
                                     std::string_view id) {
  std::string out;
  // The extra 2 is for the separators. With the date first, keys sort by day, then creation time,
  // then id.
  out.reserve(date.size() + created_at.size() + id.size() + 2);
  out.append(date).append("|").append(created_at).append("|").append(id);
  return out;
}

bool is_transfer_to_other_account(std::string_view type, std::string_view account_id,
                                  const std::optional<std::string>& destination) {
  return type == "transfer" && destination && !destination->empty() && *destination != account_id;
}

std::optional<std::string> receiving_notes(const std::optional<std::string>& sending_notes) {
  if (!sending_notes) return std::nullopt;
  // Only a tag at the very start is swapped; the text after it is kept, so both rows point at the
  // same invoice.
  if (sending_notes->starts_with(kInvoicePaymentTag))
    return std::string(kInvoiceCreditTag) + sending_notes->substr(kInvoicePaymentTag.size());
  return sending_notes;
}

}  // namespace morva::transactions
