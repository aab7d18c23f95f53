#pragma once
// The monthly invoice of a card: its dates, its status rules, finding or
// making it, and its totals. Every operation here works on the caller's
// connection and never begins or ends a transaction, so purchase writers can
// call them inside their own unit of work. The tags in notes: docs/ledger.md.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/connection.hpp"

namespace morva::cards {

// A bank row whose whole notes text is this prefix plus an invoice id pays
// that invoice (the scheduled payment or the outgoing row of a payment).
inline constexpr std::string_view kInvoicePaymentTag = "CARD_INVOICE_PAYMENT:";
// A confirmed row noted with this prefix plus an invoice id counts as paid on it.
inline constexpr std::string_view kInvoiceCreditTag = "CARD_INVOICE_CREDIT:";

// The bank row that paid a card credit (a payment or advance entered on the
// card) is noted with this prefix plus the card row's id: the credit lowers
// the invoice, so the row never counts as a payment of its own.
inline constexpr std::string_view kCardCreditDebitTag = "CARD_ACCOUNT_CREDIT:";

// The category of every bank row that pays an invoice.
inline constexpr const char* kInvoicePaymentCategory = "Cartao de Credito";

std::string invoice_payment_tag(std::string_view invoice_id);
std::string invoice_credit_tag(std::string_view invoice_id);

// The date of `day` inside the invoice month `month` ("%Y-%m"), the day kept
// between 1 and the month's length. Never fails: an unreadable year is 2026
// and an unreadable month 1. Callers pass a stored signed day unchanged, so a
// negative day acts as a very large one (the month's last day).
std::string build_invoice_date(std::string_view month, uint32_t day);

// The status changes a user may ask for: open->closed, closed->open,
// closed->paid and paid->paid. Anything else fails with
// "Transição inválida: {current} → {requested}".
Result<void> validate_invoice_transition(std::string_view current, std::string_view requested);

// The id of the card's invoice for `month`, made ("open", total 0, due date
// from the card's due day, `created_at` given) when the card has none yet.
// A card id that names no card fails with "Query returned no rows".
Result<std::string> find_or_create_invoice(db::Connection& c, const std::string& card_id,
                                           const std::string& month, const std::string& created_at);

// Stores the invoice's total (signed sum of its card rows) and advance amount
// (sum of the magnitudes of its negative rows), then settles it against its
// payments and keeps its scheduled payment in step
// (settle_invoice_if_covered).
Result<void> recompute_invoice_totals(db::Connection& c, const std::string& invoice_id);

// Sum of the confirmed (or status-less) bank rows noted with the invoice's
// credit tag, signs as stored.
Result<int64_t> sum_invoice_credits(db::Connection& c, const std::string& invoice_id);
// sum_invoice_credits of every invoice that has credit rows, by invoice id,
// in one read (for the whole list of invoices).
Result<std::unordered_map<std::string, int64_t>> sum_every_invoice_credits(db::Connection& c);

struct InvoiceTotalStatus {
  int64_t total = 0;
  std::string status;
};
// The stored total and status of one invoice; "no rows" when it does not exist.
Result<InvoiceTotalStatus> read_invoice_total_status(db::Connection& c,
                                                     const std::string& invoice_id);

namespace detail {
// The year and month fields of an invoice month as the invoice rules read
// them: year from bytes 1-4 (four digits, or a sign and three digits), month
// from bytes 6-7 (two digits, or a sign and one digit; '-' only when
// `signed_month`). nullopt when the field cannot be read.
std::optional<int64_t> invoice_month_year(std::string_view month);
std::optional<int64_t> invoice_month_number(std::string_view month, bool signed_month);
// Year with at least four digits (sign in front), as invoice months write it.
std::string format_invoice_year(int64_t year);
}  // namespace detail

}  // namespace morva::cards
