#include "commands/invoices/invoice_queries.hpp"

#include <string_view>

#include "commands/cards/card_purchases.hpp"
#include "commands/cards/card_refresh.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/invoice_rules/invoice_settlement.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"

namespace morva::invoices {
namespace {

// Every query joins the invoice to its card: an invoice without its card is
// never reported.
constexpr std::string_view kInvoiceSelect = R"(
SELECT ci.id, ci.card_id, ci.reference_month, ci.status, ci.total_cents, ci.due_date,
       ci.closed_at, ci.paid_at, ci.created_at, c.name, c.color,
       COALESCE(ci.amount_paid_cents, 0), COALESCE(ci.advance_payment_cents, 0)
  FROM card_invoices ci
  JOIN cards c ON c.id = ci.card_id)";

CardInvoice invoice_from_row(const db::Row& r, bool with_amounts) {
  CardInvoice inv{
      .id = r.text(0),
      .card_id = r.text(1),
      .reference_month = r.text(2),
      .status = r.text(3),
      .total_cents = r.i64(4),
      .paid_cents = 0,
      .due_date = r.text(5),
      .closed_at = r.opt_text(6),
      .paid_at = r.opt_text(7),
      .created_at = r.text(8),
      .card_name = r.opt_text(9),
      .card_color = r.opt_text(10),
      .amount_paid_cents = std::nullopt,
      .advance_payment_cents = std::nullopt,
  };
  if (with_amounts) {
    inv.amount_paid_cents = r.i64(11);
    inv.advance_payment_cents = r.i64(12);
  }
  return inv;
}

CardInvoice list_row(const db::Row& r) {
  return invoice_from_row(r, false);
}

// What the invoice's confirmed credits already paid, by the shared rule.
Result<void> fill_paid(db::Connection& c, CardInvoice& inv) {
  inv.paid_cents = MORVA_TRY(cards::sum_invoice_credits(c, inv.id));
  return {};
}

Result<std::vector<CardInvoice>> with_paid(db::Connection& c, std::vector<CardInvoice> list) {
  for (auto& inv : list) MORVA_CHECK(fill_paid(c, inv));
  return list;
}

}  // namespace

Result<std::vector<CardInvoice>> get_card_invoices(db::Connection& c, std::string card_id) {
  MORVA_CHECK(cards::refresh_card_state(c));
  auto list = MORVA_TRY(c.query_all(
      std::string(kInvoiceSelect) + " WHERE ci.card_id = ?1 ORDER BY ci.reference_month DESC",
      list_row, card_id));
  return with_paid(c, std::move(list));
}

Result<std::vector<CardInvoice>> get_all_card_invoices(db::Connection& c) {
  MORVA_CHECK(cards::refresh_card_state(c));
  auto list = MORVA_TRY(c.query_all(
      std::string(kInvoiceSelect) + " ORDER BY ci.reference_month DESC, ci.created_at DESC",
      list_row));
  const auto credits = MORVA_TRY(cards::sum_every_invoice_credits(c));
  for (auto& inv : list)
    if (auto it = credits.find(inv.id); it != credits.end()) inv.paid_cents = it->second;
  return list;
}

Result<CardInvoice> get_or_create_invoice(db::Connection& c, std::string card_id,
                                          std::string reference_month) {
  // The month becomes the stored invoice month and its due date: only a real
  // month may create one.
  if (!dates::is_month(reference_month)) return fail(cards::kBadInvoiceMonth);
  MORVA_CHECK(cards::refresh_card_state(c));
  // Only a missing row means "no invoice yet": a failed look-up must not
  // make a second invoice for the same card and month.
  auto found = MORVA_TRY(c.query_opt(
      std::string(kInvoiceSelect) + " WHERE ci.card_id = ?1 AND ci.reference_month = ?2 LIMIT 1",
      list_row, card_id, reference_month));
  if (found) {
    MORVA_CHECK(fill_paid(c, *found));
    // Bringing a paid invoice's payment rows in step is a courtesy here; the
    // invoice is the answer whatever it gives.
    if (found->status == "paid") (void)cards::sync_scheduled_invoice_payment(c, found->id);
    return std::move(*found);
  }
  auto id =
      MORVA_TRY(cards::find_or_create_invoice(c, card_id, reference_month, clock::now_rfc3339()));
  return load_invoice(c, id);
}

Result<CardInvoice> load_invoice(db::Connection& c, const std::string& invoice_id) {
  auto inv = MORVA_TRY(c.query_one(
      std::string(kInvoiceSelect) + " WHERE ci.id = ?1",
      [](const db::Row& r) { return invoice_from_row(r, true); }, invoice_id));
  MORVA_CHECK(fill_paid(c, inv));
  return inv;
}

}  // namespace morva::invoices
