#pragma once
// The reading side of the card invoices: one card's invoices, every invoice,
// the invoice of a card and month (made on first use) and one invoice by id.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::invoices {

// An invoice as the interface sees it: the stored row, what its confirmed
// credits already paid, and its card's name and colour. The two last amounts
// are filled only where an invoice is loaded by id or has just been made.
struct CardInvoice {
  std::string id;
  std::string card_id;
  std::string reference_month;
  std::string status;
  int64_t total_cents = 0;
  int64_t paid_cents = 0;
  std::string due_date;
  std::optional<std::string> closed_at;
  std::optional<std::string> paid_at;
  std::string created_at;
  std::optional<std::string> card_name;
  std::optional<std::string> card_color;
  std::optional<int64_t> amount_paid_cents;
  std::optional<int64_t> advance_payment_cents;
};
MORVA_RECORD(CardInvoice, "CardInvoice", MORVA_F(id), MORVA_F(card_id), MORVA_F(reference_month),
             MORVA_F(status), MORVA_F(total_cents), MORVA_F(paid_cents), MORVA_F(due_date),
             MORVA_F(closed_at), MORVA_F(paid_at), MORVA_F(created_at), MORVA_F(card_name),
             MORVA_F(card_color), MORVA_F(amount_paid_cents), MORVA_F(advance_payment_cents))

// The card's invoices, newest month first, after the card housekeeping run.
// An id that names no card gives an empty list.
Result<std::vector<CardInvoice>> get_card_invoices(db::Connection& c, std::string card_id);
// Every invoice of every card, newest month first, then newest created.
Result<std::vector<CardInvoice>> get_all_card_invoices(db::Connection& c);
// The card's invoice of `reference_month` (exact text), made "open" with a
// zero total when the card has none yet.
Result<CardInvoice> get_or_create_invoice(db::Connection& c, std::string card_id,
                                          std::string reference_month);

// The invoice of that id with both stored amounts; "Query returned no rows"
// when there is none (or its card is gone). Reads only, no housekeeping.
Result<CardInvoice> load_invoice(db::Connection& c, const std::string& invoice_id);

}  // namespace morva::invoices
