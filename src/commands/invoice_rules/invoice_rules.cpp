/*
 * Applies the rules of a card's monthly invoice: reading its month text, building its dates,
 * checking status changes, finding or creating it, and refreshing its totals. The detail functions
 * report a year or month they cannot read, and build_invoice_date puts a default in its place.
 * Totals are recomputed from the card rows and must be stored before settlement runs, because
 * settlement reads the stored total. Bank rows are tied to an invoice through the tags built here,
 * which carry its id.
 */
#include "commands/invoice_rules/invoice_rules.hpp"

#include <cstdio>
#include <optional>

#include "commands/invoice_rules/invoice_settlement.hpp"
#include "support/clock.hpp"
#include "support/ids.hpp"
#include "support/text.hpp"

namespace morva::cards {
namespace {

// Reads `field` as a decimal number of fixed width: all digits, or a sign
// followed by digits. No blanks, nothing else.
std::optional<int64_t> fixed_number(std::string_view field, bool allow_minus) {
  // An empty field or a lone sign is unreadable, not 0.
  if (field.empty()) return std::nullopt;
  bool negative = false;
  size_t i = 0;
  if (field[0] == '+' || (allow_minus && field[0] == '-')) {
    negative = field[0] == '-';
    i = 1;
    if (field.size() == 1) return std::nullopt;
  }
  int64_t v = 0;
  for (; i < field.size(); ++i) {
    if (!text::is_digit(field[i])) return std::nullopt;
    // Callers pass fields of two or four bytes, so v stays at 9999 or below and cannot overflow.
    v = v * 10 + (field[i] - '0');
  }
  return negative ? -v : v;
}

bool leap_year(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

uint32_t month_length(int64_t year, int64_t month) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return leap_year(year) ? 29 : 28;
    // Reached by numbers such as 0 or 13, which can be read but name no month.
    default:
      return 28;
  }
}

}  // namespace

namespace detail {

std::optional<int64_t> invoice_month_year(std::string_view month) {
  if (month.size() < 4) return std::nullopt;
  return fixed_number(month.substr(0, 4), true);
}

std::optional<int64_t> invoice_month_number(std::string_view month, bool signed_month) {
  if (month.size() < 7) return std::nullopt;
  // The separator before the month is skipped without being checked, and whatever follows the
  // month is ignored: "2025-03-10" reads as 3.
  return fixed_number(month.substr(5, 2), signed_month);
}

std::string format_invoice_year(int64_t year) {
  char buf[32];
  // The sign is written apart so that it does not use up one of the four digits: -5 gives "-0005",
  // where a plain %04lld would give "-005".
  if (year < 0)
    std::snprintf(buf, sizeof buf, "-%04lld", -(long long)year);
  else
    std::snprintf(buf, sizeof buf, "%04lld", (long long)year);
  return buf;
}

}  // namespace detail

std::string invoice_payment_tag(std::string_view invoice_id) {
  std::string tag(kInvoicePaymentTag);
  tag += invoice_id;
  return tag;
}

std::string invoice_credit_tag(std::string_view invoice_id) {
  std::string tag(kInvoiceCreditTag);
  tag += invoice_id;
  return tag;
}

std::string build_invoice_date(std::string_view month, uint32_t day) {
  int64_t y = detail::invoice_month_year(month).value_or(2026);
  int64_t m = detail::invoice_month_number(month, false).value_or(1);
  uint32_t last = month_length(y, m);
  // For "2024-02" and day 31 the leap year gives a last day of 29, hence "2024-02-29"; day 0
  // becomes 1.
  uint32_t d = day > last ? last : (day == 0 ? 1 : day);
  char tail[16];
  std::snprintf(tail, sizeof tail, "-%02lld-%02u", (long long)m, d);
  return detail::format_invoice_year(y) + tail;
}

Result<void> validate_invoice_transition(std::string_view current, std::string_view requested) {
  // Open to paid is refused here, yet invoices can make that step: settle_invoice_status writes
  // the status itself without asking this function.
  bool allowed = (current == "open" && requested == "closed") ||
                 (current == "closed" && (requested == "open" || requested == "paid")) ||
                 (current == "paid" && requested == "paid");
  if (allowed) return {};
  std::string text = "Transição inválida: ";
  text += current;
  text += " → ";
  text += requested;
  return fail(std::move(text));
}

Result<std::string> find_or_create_invoice(db::Connection& c, const std::string& card_id,
                                           const std::string& month,
                                           const std::string& created_at) {
  // Only a missing row means "no invoice yet": a failed look-up must not
  // lead to a second invoice for the same card and month.
  auto found = MORVA_TRY(c.query_opt(
      "SELECT id FROM card_invoices WHERE card_id = ?1 AND reference_month = ?2 LIMIT 1",
      [](const db::Row& r) { return r.text(0); }, card_id, month));
  if (found) return std::move(*found);

  // The card is read before the insert, so an id that names no card leaves no invoice behind.
  auto due_day = MORVA_TRY(c.query_one(
      "SELECT due_day FROM cards WHERE id = ?1", [](const db::Row& r) { return r.i32(0); },
      card_id));
  std::string due_date = build_invoice_date(month, static_cast<uint32_t>(due_day));
  std::string id = ids::uuid_v4();
  MORVA_TRY(c.execute(R"(INSERT INTO card_invoices
      (id, card_id, reference_month, status, total_cents, due_date, created_at)
      VALUES (?1, ?2, ?3, 'open', 0, ?4, ?5))",
                      id, card_id, month, due_date, created_at));
  return id;
}

Result<void> recompute_invoice_totals(db::Connection& c, const std::string& invoice_id) {
  MORVA_TRY(c.execute(R"(UPDATE card_invoices SET total_cents =
      (SELECT COALESCE(SUM(amount_cents), 0) FROM card_transactions WHERE invoice_id = ?1)
      WHERE id = ?1)",
                      invoice_id));
  // The advance is already inside the total: rows of 10000 and -3000 store a total of 7000 and an
  // advance of 3000, so taking the advance off the total would count it twice.
  auto advance = c.query_one(
      "SELECT COALESCE(SUM(-amount_cents), 0) FROM card_transactions "
      "WHERE invoice_id = ?1 AND amount_cents < 0",
      [](const db::Row& r) { return r.i64(0); }, invoice_id);
  MORVA_TRY(c.execute("UPDATE card_invoices SET advance_payment_cents = ?1 WHERE id = ?2",
                      advance.value_or(0), invoice_id));
  // A new total may pay the invoice off or leave it owing again.
  MORVA_TRY(settle_invoice_if_covered(c, invoice_id, clock::now_rfc3339()));
  return {};
}

Result<InvoiceTotalStatus> read_invoice_total_status(db::Connection& c,
                                                     const std::string& invoice_id) {
  return c.query_one(
      "SELECT total_cents, status FROM card_invoices WHERE id = ?1",
      [](const db::Row& r) {
        return InvoiceTotalStatus{r.i64(0), r.text(1)};
      },
      invoice_id);
}

// The tag must equal the whole notes text, so a row with anything added to its note is not
// counted.
Result<int64_t> sum_invoice_credits(db::Connection& c, const std::string& invoice_id) {
  return c.query_one(
      "SELECT COALESCE(SUM(amount_cents), 0) FROM transactions "
      "WHERE notes = ?1 AND (status IS NULL OR status = 'confirmed')",
      [](const db::Row& r) { return r.i64(0); }, invoice_credit_tag(invoice_id));
}

Result<std::unordered_map<std::string, int64_t>> sum_every_invoice_credits(db::Connection& c) {
  // The same sums, one per tag, over the stretch of the notes index the tag
  // opens (";" follows ":").
  std::unordered_map<std::string, int64_t> out;
  const std::string tag = invoice_credit_tag("");
  // The tag has 20 characters and substr counts from 1, so ?3 is 21, where the invoice id starts.
  // Grouping by the whole notes text then gives one sum per invoice id.
  MORVA_CHECK(c.for_each(
      "SELECT substr(notes, ?3), COALESCE(SUM(amount_cents), 0) FROM transactions "
      "WHERE notes >= ?1 AND notes < ?2 AND (status IS NULL OR status = 'confirmed') "
      "GROUP BY notes",
      [&](const db::Row& r) { out[r.text(0)] = r.i64(1); }, tag,
      tag.substr(0, tag.size() - 1) + ";", int64_t(tag.size() + 1)));
  return out;
}

}  // namespace morva::cards
